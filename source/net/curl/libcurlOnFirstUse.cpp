// libcurl on first use: the engine does not link it, so its thirty-odd libraries (TLS, Kerberos,
// LDAP, SSH, ...) are neither mapped nor bound while the game starts. The first request loads it,
// usually on the thread that sends it. These are the calls the engine makes, each passed on.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <lang/Debug.h>
#include <cstdarg>
#include <dlfcn.h>

namespace
{
// Loads libcurl once, at the first call from any wrapper, inside a function-local static that C++
// initialises only once even when threads race. A failed load is printed once and never retried:
// the null handle stays, and every wrapper then returns its failure value.
void* library()
{
	static void* const handle = [] {
		// RTLD_NOW binds every symbol while loading, so a missing dependency fails here rather
		// than in the middle of a request.
		void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
		if (!h)
		{
			const char* error = dlerror();
			lang::Debug::printf("Network requests fail: libcurl could not be loaded: %s\n", error ? error : "libcurl.so.4");
		}
		return h;
	}();
	return handle;
}

// Null when the library did not load or lacks the name. Each wrapper keeps the result in its own
// static, so each name is looked up once.
template <class F>
F real(const char* name)
{
	void* const h = library();
	return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// Text returned in place of libcurl's own message, so that a caller printing an error never gets
// null.
const char* const NOT_LOADED = "libcurl could not be loaded";
}

extern "C" {
CURLcode curl_global_init(long flags)
{
	static const auto f = real<CURLcode (*)(long)>("curl_global_init");
	// Without libcurl, initialisation reports CURLE_FAILED_INIT, and curl_easy_init below returns
	// null, so no handle ever reaches the other calls.
	return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
	static const auto f = real<CURL* (*)()>("curl_easy_init");
	return f ? f() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
	typedef CURLcode (*Call)(CURL*, CURLoption, ...);
	static const Call f = real<Call>("curl_easy_setopt");
	if (!f)
		return CURLE_FAILED_INIT;
	// One argument, whose type the option's number tells, as libcurl reads it.
	va_list args;
	va_start(args, option);
	CURLcode result;
	// A variadic argument cannot be passed on without knowing its type, so the option's range
	// picks it: below CURLOPTTYPE_OBJECTPOINT (10000) a long, below CURLOPTTYPE_FUNCTIONPOINT
	// (20000) a pointer, then a function pointer, then curl_off_t from CURLOPTTYPE_OFF_T (30000).
	// Reading a curl_off_t as a long would misread it where long is 32 bits.
	if (option < CURLOPTTYPE_OBJECTPOINT)
		result = f(handle, option, va_arg(args, long));
	else if (option < CURLOPTTYPE_FUNCTIONPOINT)
		result = f(handle, option, va_arg(args, void*));
	else if (option < CURLOPTTYPE_OFF_T)
		result = f(handle, option, va_arg(args, void (*)()));
	else if (option < CURLOPTTYPE_BLOB)
		result = f(handle, option, va_arg(args, curl_off_t));
	else
		result = f(handle, option, va_arg(args, void*));
	va_end(args);
	return result;
}

CURLcode curl_easy_perform(CURL* handle)
{
	static const auto f = real<CURLcode (*)(CURL*)>("curl_easy_perform");
	return f ? f(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
	typedef CURLcode (*Call)(CURL*, CURLINFO, ...);
	static const Call f = real<Call>("curl_easy_getinfo");
	if (!f)
		return CURLE_FAILED_INIT;
	// Every query takes a pointer to where the answer goes.
	va_list args;
	va_start(args, info);
	// Only the first argument is read; it is copied out, so va_end may come before the call.
	void* const to = va_arg(args, void*);
	va_end(args);
	return f(handle, info, to);
}

void curl_easy_cleanup(CURL* handle)
{
	static const auto f = real<void (*)(CURL*)>("curl_easy_cleanup");
	// Without libcurl no handle exists, so there is nothing to clean up.
	if (f)
		f(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
	static const auto f = real<const char* (*)(CURLcode)>("curl_easy_strerror");
	return f ? f(code) : NOT_LOADED;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
	static const auto f = real<curl_slist* (*)(curl_slist*, const char*)>("curl_slist_append");
	return f ? f(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
	static const auto f = real<void (*)(curl_slist*)>("curl_slist_free_all");
	if (f)
		f(list);
}

CURLM* curl_multi_init(void)
{
	static const auto f = real<CURLM* (*)()>("curl_multi_init");
	return f ? f() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
	static const auto f = real<CURLMcode (*)(CURLM*, CURL*)>("curl_multi_add_handle");
	// Failures of the multi calls come back as CURLM_INTERNAL_ERROR, since the multi codes offer
	// no code for "not initialised".
	return f ? f(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
	static const auto f = real<CURLMcode (*)(CURLM*, CURL*)>("curl_multi_remove_handle");
	return f ? f(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
	static const auto f = real<CURLMcode (*)(CURLM*, int*)>("curl_multi_perform");
	return f ? f(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
{
	static const auto f = real<CURLMcode (*)(CURLM*, struct curl_waitfd[], unsigned int, int, int*)>("curl_multi_poll");
	return f ? f(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
	static const auto f = real<CURLMsg* (*)(CURLM*, int*)>("curl_multi_info_read");
	return f ? f(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
	static const auto f = real<CURLMcode (*)(CURLM*)>("curl_multi_cleanup");
	return f ? f(multi) : CURLM_INTERNAL_ERROR;
}
}
