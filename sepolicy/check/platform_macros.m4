divert(-1)
# platform_macros.m4 - the few platform policy macros the folder uses,
# written for the build machine's check only: same names and arguments as
# on the device, rules reduced to what the check needs to see.  The device
# build uses the platform's own macro files instead of this one.

# Permission sets.
define(`x_file_perms', `{ getattr execute execute_no_trans map }')
define(`r_file_perms', `{ getattr open read ioctl lock map }')
define(`w_file_perms', `{ open append write lock map }')
define(`rx_file_perms', `{ r_file_perms x_file_perms }')
define(`rw_file_perms', `{ r_file_perms w_file_perms }')
define(`create_file_perms', `{ create rename setattr unlink rw_file_perms }')
define(`r_dir_perms', `{ open getattr read search ioctl lock }')
define(`rw_dir_perms', `{ r_dir_perms add_name remove_name write }')
define(`create_dir_perms', `{ create reparent rename rmdir setattr rw_dir_perms }')

# r_dir_file(domain, type): read directories and files of type.
define(`r_dir_file', `
allow $1 $2:dir r_dir_perms;
allow $1 $2:{ file lnk_file } r_file_perms;
')

# domain_auto_trans(olddomain, type, newdomain): olddomain runs a file of
# type and the child enters newdomain.
define(`domain_trans', `
allow $1 $2:file { getattr open read execute map };
allow $1 $3:process transition;
allow $3 $2:file { entrypoint open read execute getattr map };
allow $3 $1:process sigchld;
')
define(`domain_auto_trans', `
domain_trans($1,$2,$3)
type_transition $1 $2:process $3;
')

# init_daemon_domain(domain): init starts domain_exec in domain.
define(`init_daemon_domain', `
domain_auto_trans(init, $1_exec, $1)
')

# unix_socket_connect(client, socket, server) and
# unix_socket_send(client, socket, server): the named socket of a daemon.
define(`unix_socket_connect', `
allow $1 $2_socket:sock_file write;
allow $1 $3:unix_stream_socket connectto;
')
define(`unix_socket_send', `
allow $1 $2_socket:sock_file write;
allow $1 $3:unix_dgram_socket sendto;
')

# get_prop(domain, prop) and set_prop(domain, prop): read a property type,
# or set it through init's property service (which includes reading it).
define(`get_prop', `
allow $1 $2:file { getattr open read map };
')
define(`set_prop', `
unix_socket_connect($1, property, init)
allow $1 $2:property_service set;
get_prop($1, $2)
')

# write_logd(domain): the Android log's writer socket.
define(`write_logd', `
unix_socket_send($1, logdw, logd)
allow $1 pmsg_device:chr_file w_file_perms;
')

# read_logd(domain): run logcat and read the Android log from logd.
define(`read_logd', `
allow $1 logcat_exec:file rx_file_perms;
unix_socket_connect($1, logdr, logd)
')

# system_internal_prop(prop): a property type used only within the
# system partition's own processes.
define(`system_internal_prop', `
type $1, property_type, system_property_type, system_internal_property_type;
')
divert(0)dnl
