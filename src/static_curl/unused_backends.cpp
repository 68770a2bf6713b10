// Stand-ins for the libraries behind libcurl's LDAP, RTMP, SCP/SFTP and
// GSS-API back ends, linked only with libcurl's static archive.
//
// The client speaks HTTP and HTTPS alone: every transfer is limited to those
// two protocols, and to basic authentication towards a SOCKS5 proxy, so none
// of these entry points is ever reached. Loading the real libraries (with
// Kerberos, SASL and GnuTLS behind them) would cost every command several
// milliseconds of start-up. Each stand-in reports failure in its library's
// own terms, so that a call that did arrive here would end in an error, not
// in a crash. The one exception is libssh2's set-up, which libcurl's own
// set-up calls and which must succeed.

extern "C" {

#define VESK_RETURNS(type, name, value) \
    type name() { return value; }
#define VESK_NOTHING(name) \
    void name() {}

// GSS-API: GSS_S_FAILURE as the major status.
constexpr unsigned kGssFailure = 13U << 16;
void* GSS_C_NT_HOSTBASED_SERVICE = nullptr;
VESK_RETURNS(unsigned, gss_delete_sec_context, kGssFailure)
VESK_RETURNS(unsigned, gss_display_name, kGssFailure)
VESK_RETURNS(unsigned, gss_display_status, kGssFailure)
VESK_RETURNS(unsigned, gss_import_name, kGssFailure)
VESK_RETURNS(unsigned, gss_init_sec_context, kGssFailure)
VESK_RETURNS(unsigned, gss_inquire_context, kGssFailure)
VESK_RETURNS(unsigned, gss_release_buffer, kGssFailure)
VESK_RETURNS(unsigned, gss_release_name, kGssFailure)
VESK_RETURNS(unsigned, gss_unwrap, kGssFailure)
VESK_RETURNS(unsigned, gss_wrap, kGssFailure)

// LDAP: LDAP_NOT_SUPPORTED, or no object.
constexpr int kLdapNotSupported = -12;
VESK_RETURNS(const char*, ldap_err2string, "LDAP is not supported")
VESK_RETURNS(int, ldap_abandon_ext, kLdapNotSupported)
VESK_RETURNS(int, ldap_get_attribute_ber, kLdapNotSupported)
VESK_RETURNS(int, ldap_get_dn_ber, kLdapNotSupported)
VESK_RETURNS(int, ldap_get_option, kLdapNotSupported)
VESK_RETURNS(int, ldap_init_fd, kLdapNotSupported)
VESK_RETURNS(int, ldap_msgfree, kLdapNotSupported)
VESK_RETURNS(int, ldap_msgtype, kLdapNotSupported)
VESK_RETURNS(int, ldap_parse_result, kLdapNotSupported)
VESK_RETURNS(int, ldap_parse_sasl_bind_result, kLdapNotSupported)
VESK_RETURNS(int, ldap_pvt_url_scheme2proto, kLdapNotSupported)
VESK_RETURNS(int, ldap_result, kLdapNotSupported)
VESK_RETURNS(int, ldap_sasl_bind, kLdapNotSupported)
VESK_RETURNS(int, ldap_search_ext, kLdapNotSupported)
VESK_RETURNS(int, ldap_set_option, kLdapNotSupported)
VESK_RETURNS(int, ldap_start_tls, kLdapNotSupported)
VESK_RETURNS(int, ldap_unbind_ext, kLdapNotSupported)
VESK_RETURNS(int, ldap_url_parse, kLdapNotSupported)
VESK_RETURNS(int, ber_sockbuf_add_io, -1)
VESK_NOTHING(ldap_free_urldesc)
VESK_NOTHING(ldap_memfree)
VESK_NOTHING(ber_bvfree)
VESK_NOTHING(ber_free)
VESK_NOTHING(ber_memfree)
VESK_NOTHING(ber_memvfree)

// RTMP: no session, and false or -1 from every step.
VESK_RETURNS(void*, RTMP_Alloc, nullptr)
VESK_RETURNS(int, RTMP_SetupURL, 0)
VESK_RETURNS(int, RTMP_Connect1, 0)
VESK_RETURNS(int, RTMP_ConnectStream, 0)
VESK_RETURNS(int, RTMP_Read, -1)
VESK_RETURNS(int, RTMP_Write, -1)
VESK_NOTHING(RTMP_Init)
VESK_NOTHING(RTMP_SetBufferMS)
VESK_NOTHING(RTMP_Close)
VESK_NOTHING(RTMP_Free)

// libssh2: set-up succeeds; sessions, channels and handles are never made,
// and every other call fails with LIBSSH2_ERROR_SOCKET_NONE.
constexpr int kSshFailure = -1;
VESK_RETURNS(int, libssh2_init, 0)
VESK_NOTHING(libssh2_exit)
VESK_RETURNS(const char*, libssh2_version, nullptr)
VESK_RETURNS(void*, libssh2_session_init_ex, nullptr)
VESK_RETURNS(void*, libssh2_session_abstract, nullptr)
VESK_RETURNS(void*, libssh2_session_callback_set, nullptr)
VESK_RETURNS(const char*, libssh2_session_hostkey, nullptr)
VESK_RETURNS(const char*, libssh2_hostkey_hash, nullptr)
VESK_RETURNS(char*, libssh2_userauth_list, nullptr)
VESK_RETURNS(void*, libssh2_agent_init, nullptr)
VESK_RETURNS(void*, libssh2_knownhost_init, nullptr)
VESK_RETURNS(void*, libssh2_scp_recv2, nullptr)
VESK_RETURNS(void*, libssh2_scp_send64, nullptr)
VESK_RETURNS(void*, libssh2_sftp_init, nullptr)
VESK_RETURNS(void*, libssh2_sftp_open_ex, nullptr)
VESK_NOTHING(libssh2_agent_free)
VESK_NOTHING(libssh2_knownhost_free)
VESK_NOTHING(libssh2_session_set_blocking)
VESK_RETURNS(int, libssh2_agent_connect, kSshFailure)
VESK_RETURNS(int, libssh2_agent_disconnect, kSshFailure)
VESK_RETURNS(int, libssh2_agent_get_identity, kSshFailure)
VESK_RETURNS(int, libssh2_agent_list_identities, kSshFailure)
VESK_RETURNS(int, libssh2_agent_userauth, kSshFailure)
VESK_RETURNS(int, libssh2_channel_free, kSshFailure)
VESK_RETURNS(long, libssh2_channel_read_ex, kSshFailure)
VESK_RETURNS(int, libssh2_channel_send_eof, kSshFailure)
VESK_RETURNS(int, libssh2_channel_wait_closed, kSshFailure)
VESK_RETURNS(int, libssh2_channel_wait_eof, kSshFailure)
VESK_RETURNS(long, libssh2_channel_write_ex, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_add, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_checkp, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_del, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_get, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_readfile, kSshFailure)
VESK_RETURNS(int, libssh2_knownhost_writefile, kSshFailure)
VESK_RETURNS(int, libssh2_session_block_directions, 0)
VESK_RETURNS(int, libssh2_session_disconnect_ex, kSshFailure)
VESK_RETURNS(int, libssh2_session_flag, kSshFailure)
VESK_RETURNS(int, libssh2_session_free, kSshFailure)
VESK_RETURNS(int, libssh2_session_handshake, kSshFailure)
VESK_RETURNS(int, libssh2_session_last_errno, kSshFailure)
VESK_RETURNS(int, libssh2_session_last_error, kSshFailure)
VESK_RETURNS(int, libssh2_session_method_pref, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_close_handle, kSshFailure)
VESK_RETURNS(unsigned long, libssh2_sftp_last_error, 0)
VESK_RETURNS(int, libssh2_sftp_mkdir_ex, kSshFailure)
VESK_RETURNS(long, libssh2_sftp_read, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_readdir_ex, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_rename_ex, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_rmdir_ex, kSshFailure)
VESK_NOTHING(libssh2_sftp_seek64)
VESK_RETURNS(int, libssh2_sftp_shutdown, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_stat_ex, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_statvfs, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_symlink_ex, kSshFailure)
VESK_RETURNS(int, libssh2_sftp_unlink_ex, kSshFailure)
VESK_RETURNS(long, libssh2_sftp_write, kSshFailure)
VESK_RETURNS(int, libssh2_userauth_authenticated, 0)
VESK_RETURNS(int, libssh2_userauth_keyboard_interactive_ex, kSshFailure)
VESK_RETURNS(int, libssh2_userauth_password_ex, kSshFailure)
VESK_RETURNS(int, libssh2_userauth_publickey_fromfile_ex, kSshFailure)

#undef VESK_RETURNS
#undef VESK_NOTHING

}  // extern "C"
