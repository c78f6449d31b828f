#ifndef NET_CURLGLOBALINIT_H
#define NET_CURLGLOBALINIT_H

namespace net
{
/**
 * Runs curl_global_init once for the whole process, loading libcurl first
 * (the engine does not link it). Every user of libcurl calls it before
 * creating an easy handle, from any thread: a caller that comes while
 * another runs it waits for it to finish, and Debian's libcurl is built
 * thread-safe, so the init need not come before the process's threads.
 */
void curlGlobalInit();
}

#endif
