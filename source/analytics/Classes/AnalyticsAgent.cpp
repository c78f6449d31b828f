/*
 * Static entry points of the analytics client, working over the process-wide state from state().
 * startSession takes a file lock on the session folder, stores the key, starts the heartbeater and
 * file cache, and creates the first session. Every later logging call reaches the current
 * AnalyticsSession through withSession. Most setters also keep their value in state, so that
 * createAndSendSession can apply it to each new session. Pause and resume compare the stored pause
 * time with sessionContinueSeconds to decide whether to continue the session or close it and start
 * another. shutdown stops the heartbeater and waits for sends, and it is registered once with
 * atexit.
 */
#include <analytics/AnalyticsAgent.h>
#include "AnalyticsAutoIncrement.h"
#include "AnalyticsCache.h"
#include "AnalyticsFiles.h"
#include "AnalyticsHTTP.h"
#include "AnalyticsHeartBeater.h"
#include "AnalyticsUtil.h"
#include "AnalyticsState.h"
#include <analytics/AnalyticsSession.h>
#include <lang/Debug.h>
#include <lang/System.h>
#include <lang/Throwable.h>
#include <cstdlib>
#include <mutex>

#ifndef ENGINE_ANALYTICS_HOST
// The host reportURL uses when the environment gives no base URL; a build can define its own
// before this point.
#define ENGINE_ANALYTICS_HOST "localhost"
#endif

namespace analytics
{
using detail::debugLog;
using detail::guarded;
using detail::state;

namespace
{
// Runs the body against the current session, when there is one and this copy may record.
template <class F>
void withSession(F body)
{
	// filesLocked is set when another running copy holds the analytics lock; from then on every
	// session call here returns at once.
	if (state().filesLocked)
		return;
	// Between saveSession clearing the current session and the next createAndSendSession
	// installing one, currentSession is null and the body is skipped.
	guarded([&] {
		if (std::shared_ptr<AnalyticsSession> s = AnalyticsSession::currentSession())
			body(*s);
	});
}

// The environment base URL wins over the built-in host. Trailing slashes are stripped first, so a
// base ending in "//" gets both removed before "/aas.do" is appended. A base made only of slashes
// ends up empty and falls back to scheme + "://" + host.
std::string reportURL(const char* scheme)
{
	if (const char* base = std::getenv("ENGINE_ANALYTICS_BASE_URL"))
	{
		std::string url = base;
		while (!url.empty() && url.back() == '/')
			url.pop_back();
		if (!url.empty())
			return url + "/aas.do";
	}
	return std::string(scheme) + "://" + ENGINE_ANALYTICS_HOST + "/aas.do";
}

// std::atexit needs a plain function with no arguments, so this wraps shutdown with its default
// wait.
void atExit()
{
	AnalyticsAgent::shutdown();
}

int64_t nowMicros()
{
	return lang::System::currentTimeMicros();
}
}

namespace detail
{
// The heartbeater is swapped out under heartBeaterLock, so stop runs without the lock held and a
// second call finds nothing to stop. If sends are still running after waitMillis, abortTransfers
// is set and a further wait of up to 1000 ms follows.
void finishBackgroundWork(int waitMillis)
{
	std::unique_ptr<AnalyticsHeartBeater> beater;
	{
		std::lock_guard<std::mutex> lock(state().heartBeaterLock);
		beater.swap(state().heartBeater);
	}
	if (beater)
		beater->stop();
	if (!AnalyticsSession::waitForSends(waitMillis))
	{
		// Aborted transfers keep every record: nothing was delivered.
		state().abortTransfers = true;
		AnalyticsSession::waitForSends(1000);
	}
}
}

std::string AnalyticsAgent::plainReportURL()
{
	return reportURL("http");
}

std::string AnalyticsAgent::secureReportURL()
{
	return reportURL("https");
}

bool AnalyticsAgent::filesLocked()
{
	return state().filesLocked;
}

// Only the first call goes on. The flag is set under agentLock before any work, so a second call
// is refused even when the first one then fails to get the file lock.
void AnalyticsAgent::startSession(const std::string& apiKey)
{
	{
		std::lock_guard<std::mutex> lock(state().agentLock);
		if (state().startSessionCalled)
		{
			debugLog("AnalyticsAgent: startSession called already. Returning.");
			detail::alert("startSession has been called already. It should only be called once.");
			return;
		}
		state().startSessionCalled = true;
	}
	guarded([&] {
		debugLog("AnalyticsAgent: Start session called with apiKey[" + apiKey + "]");
		// A second running copy would take this one's live file for a crash.
		const std::string folder = AnalyticsSession::filePathDirectory();
		// The descriptor is kept in state, so the lock is held for as long as the process runs.
		const int fd = AnalyticsFiles::lockExclusive(folder + "/.analyticsLock");
		if (fd < 0)
		{
			state().filesLocked = true;
			// Said whatever the debug switch: the copy's analytics are off.
			lang::Debug::printf("Analytics: another running copy holds the analytics files in %s; this copy records and sends nothing\n",
				folder.c_str());
			return;
		}
		state().lockFile = fd;
		// Spaces are dropped anywhere in the key: "ab cd" becomes "abcd". This same key is used
		// for the cache and every session.
		std::string key;
		for (char c : apiKey)
		{
			if (c != ' ')
				key += c;
		}
		{
			std::lock_guard<std::mutex> lock(state().agentLock);
			state().apiKey = key;
		}
		// listening turns true only after the whole start-up, so lifecycle callbacks that arrive
		// earlier do nothing.
		AnalyticsHeartBeater::createAndStartInstance(1.0);
		AnalyticsFileCache::createInstance(key, AnalyticsSession::getAgentVersion());
		AnalyticsSession::setEndOfSessionSender(&AnalyticsSession::sendSessionsToServerForEndOfSession);
		createAndSendSession();
		state().listening = true;
		// The once_flag keeps atExit from being registered more than once.
		static std::once_flag registered;
		std::call_once(registered, [] { std::atexit(&atExit); });
	});
}

// The settings are copied under agentLock and the session is built outside it. Flags and user
// fields set before start, or during an earlier session, carry over to each new session.
void AnalyticsAgent::createAndSendSession()
{
	if (state().filesLocked)
		return;
	guarded([] {
		std::string key;
		std::optional<std::string> version, userID, gender;
		{
			std::lock_guard<std::mutex> lock(state().agentLock);
			key = state().apiKey;
			version = state().appVersion;
			userID = state().userID;
			gender = state().gender;
		}
		// With no app version set, the session gets an empty string.
		std::shared_ptr<AnalyticsSession> s = AnalyticsSession::createActiveAnalyticsSession(key, version.value_or(std::string()));
		s->setSessionReportsOnCloseEnabled(state().reportsOnClose);
		s->setSessionReportsOnPauseEnabled(state().reportsOnPause);
		s->setEventLoggingEnabled(state().eventLogging);
		s->setAge(state().age);
		if (userID)
			s->setUserID(*userID);
		if (gender)
			s->setGender(*gender);
		AnalyticsSession::detachSend(&AnalyticsSession::sendSessionsToServerForAppPromo);
	});
}

void AnalyticsAgent::endSession()
{
	withSession([](AnalyticsSession& s) { s.endSession(); });
}

// The agent-level pauseTime is what resumeSession measures from. endSessionAndSend(false, false)
// stamps an end time and saves, but neither sends nor closes, so the same session can still be
// resumed.
void AnalyticsAgent::pauseSession()
{
	withSession([](AnalyticsSession& s) {
		{
			std::lock_guard<std::mutex> lock(state().agentLock);
			state().pauseTime = nowMicros();
		}
		s.pauseSession();
		s.endSessionAndSend(false, false);
		if (s.sessionReportsOnPauseEnabled())
			AnalyticsSession::detachSend(&AnalyticsSession::sendSessionsToServerForSessionPause);
	});
}

// A short pause resumes the same session; a long one closes it and starts a new one. For example,
// with sessionContinueSeconds 10, an 8000 ms pause resumes and a 12000 ms pause starts over. When
// no pause was recorded, pauseMillis is 0 and the session resumes.
void AnalyticsAgent::resumeSession()
{
	withSession([](AnalyticsSession& s) {
		Date pause;
		{
			std::lock_guard<std::mutex> lock(state().agentLock);
			pause = state().pauseTime;
		}
		const int64_t pauseMillis = pause ? AnalyticsProtocolData::timeIntervalFrom(pause, nowMicros()) : 0;
		// The cast to int64_t comes before the multiplication by 1000, so large second counts do
		// not overflow int.
		if (pauseMillis <= static_cast<int64_t>(state().sessionContinueSeconds) * 1000)
		{
			s.resumeSession();
			return;
		}
		// saveSession closes this session and clears it as current. createAndSendSession then
		// installs the new one, and resetAll restarts the auto-increment counters, such as the
		// error sequence.
		s.saveSession();
		createAndSendSession();
		AnalyticsAutoIncrement::instance().resetAll();
	});
}

void AnalyticsAgent::stopBackgroundTask()
{
}

// Acts only after a successful startSession. It ends and sends the session first, then waits for
// the sends to finish.
void AnalyticsAgent::applicationWillTerminate()
{
	if (!state().listening)
		return;
	endSession();
	shutdown();
}

void AnalyticsAgent::applicationWillResignActive()
{
	if (state().listening)
		pauseSession();
}

void AnalyticsAgent::applicationDidBecomeActive()
{
	if (state().listening)
		resumeSession();
}

void AnalyticsAgent::shutdown(int waitMillis)
{
	guarded([waitMillis] { detail::finishBackgroundWork(waitMillis); });
}

void AnalyticsAgent::logEvent(const std::string& name)
{
	withSession([&](AnalyticsSession& s) { s.recordEvent(name, nullptr, false); });
}

void AnalyticsAgent::logEvent(const std::string& name, const Parameters& parameters)
{
	withSession([&](AnalyticsSession& s) { s.recordEvent(name, &parameters, false); });
}

void AnalyticsAgent::logEvent(const std::string& name, bool timed)
{
	withSession([&](AnalyticsSession& s) { s.recordEvent(name, nullptr, timed); });
}

void AnalyticsAgent::logEvent(const std::string& name, const Parameters& parameters, bool timed)
{
	withSession([&](AnalyticsSession& s) { s.recordEvent(name, &parameters, timed); });
}

void AnalyticsAgent::endTimedEvent(const std::string& name)
{
	withSession([&](AnalyticsSession& s) { s.endTimedEvent(name, nullptr); });
}

void AnalyticsAgent::endTimedEvent(const std::string& name, const Parameters& parameters)
{
	withSession([&](AnalyticsSession& s) { s.endTimedEvent(name, &parameters); });
}

void AnalyticsAgent::logError(const std::string& errorID, const std::string& message, const lang::Throwable* exception)
{
	withSession([&](AnalyticsSession& s) { s.recordError(errorID, message, exception); });
}

void AnalyticsAgent::logError(const std::string& errorID, const std::string& message, const std::exception* exception)
{
	withSession([&](AnalyticsSession& s) { s.recordError(errorID, message, exception); });
}

void AnalyticsAgent::logError(const std::string& errorID, const std::string& message, const std::error_code* error)
{
	withSession([&](AnalyticsSession& s) { s.recordError(errorID, message, error); });
}

void AnalyticsAgent::logPageView()
{
	withSession([](AnalyticsSession& s) { s.maybeIncrementPageView(); });
}

void* AnalyticsAgent::logAllPageViews(void*)
{
	return nullptr;
}

// Applied to the live session, and also kept in state so that later sessions created by
// createAndSendSession get it too.
void AnalyticsAgent::setUserID(const std::string& userID)
{
	debugLog("AnalyticsAgent: setUserID[" + userID + "]");
	withSession([&](AnalyticsSession& s) { s.setUserID(userID); });
	std::lock_guard<std::mutex> lock(state().agentLock);
	state().userID = userID;
}

void AnalyticsAgent::setGender(const std::string& gender)
{
	debugLog("AnalyticsAgent: setGender[" + gender + "]");
	withSession([&](AnalyticsSession& s) { s.setGender(gender); });
	std::lock_guard<std::mutex> lock(state().agentLock);
	state().gender = gender;
}

// Stored in state whatever the value; AnalyticsSession::setAge ignores ages outside 1..150.
void AnalyticsAgent::setAge(int age)
{
	state().age = age;
	withSession([age](AnalyticsSession& s) { s.setAge(age); });
}

void AnalyticsAgent::setEventLoggingEnabled(bool enabled)
{
	state().eventLogging = enabled;
	withSession([enabled](AnalyticsSession& s) { s.setEventLoggingEnabled(enabled); });
}

void AnalyticsAgent::setSessionReportsOnCloseEnabled(bool enabled)
{
	state().reportsOnClose = enabled;
	withSession([enabled](AnalyticsSession& s) { s.setSessionReportsOnCloseEnabled(enabled); });
}

void AnalyticsAgent::setSessionReportsOnPauseEnabled(bool enabled)
{
	state().reportsOnPause = enabled;
	withSession([enabled](AnalyticsSession& s) { s.setSessionReportsOnPauseEnabled(enabled); });
}

void AnalyticsAgent::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
	withSession([&](AnalyticsSession& s) { s.setLocation(latitude, longitude, horizontalAccuracy, verticalAccuracy); });
}

// Refused once a session exists, because the version is only read when a session is created.
void AnalyticsAgent::setAppVersion(const std::string& version)
{
	guarded([&] {
		if (AnalyticsSession::currentSession())
		{
			if (AnalyticsUtil::isDebugLogEnabled())
				detail::alert("AnalyticsAgent: Please call setAppVersion before startSession.");
			return;
		}
		debugLog("AnalyticsAgent: setAppVersion[" + version + "]");
		std::lock_guard<std::mutex> lock(state().agentLock);
		state().appVersion = version;
	});
}

void AnalyticsAgent::setSessionContinueSeconds(int seconds)
{
	state().sessionContinueSeconds = seconds;
}

void AnalyticsAgent::setServerURL(const std::string& url)
{
	std::lock_guard<std::mutex> lock(state().agentLock);
	state().serverURL = url;
}

// Replaces any URL given earlier through setServerURL.
void AnalyticsAgent::setSecureTransportEnabled(bool enabled)
{
	setServerURL(enabled ? secureReportURL() : plainReportURL());
	state().secureTransport = enabled;
}

void AnalyticsAgent::setSavedResponseURL(const std::string& url)
{
	std::lock_guard<std::mutex> lock(state().agentLock);
	state().savedResponseURL = url;
}

// Indices 0 to 3 of adFlags are shared with the matching getters below: promo, video ads, ad slot,
// recall.
void AnalyticsAgent::setAppPromoEnabled(bool enabled)
{
	state().adFlags[0] = enabled;
}

void AnalyticsAgent::setVideoAdsEnabled(bool enabled)
{
	state().adFlags[1] = enabled;
}

void AnalyticsAgent::setAdSlotEnabled(bool enabled)
{
	state().adFlags[2] = enabled;
}

void AnalyticsAgent::setRecallEnabled(bool enabled)
{
	state().adFlags[3] = enabled;
}

void AnalyticsAgent::setDebugLogEnabled(bool enabled)
{
	AnalyticsUtil::setDebugLogEnabled(enabled);
}

void AnalyticsAgent::setShowErrorInLogEnabled(bool enabled)
{
	AnalyticsUtil::setShowErrorInLogEnabled(enabled);
}

void AnalyticsAgent::setMaxSessionsSaved(int maxSessions)
{
	AnalyticsSession::setMaxSessions(maxSessions);
}

std::string AnalyticsAgent::appVersion()
{
	std::lock_guard<std::mutex> lock(state().agentLock);
	return state().appVersion.value_or(std::string());
}

// An explicit serverURL is returned as is. Otherwise the plain http report URL is built, and the
// environment override still applies.
std::string AnalyticsAgent::serverURL()
{
	{
		std::lock_guard<std::mutex> lock(state().agentLock);
		if (state().serverURL)
			return *state().serverURL;
	}
	return plainReportURL();
}

std::string AnalyticsAgent::savedResponseURL()
{
	std::lock_guard<std::mutex> lock(state().agentLock);
	return state().savedResponseURL;
}

std::string AnalyticsAgent::apiKey()
{
	std::lock_guard<std::mutex> lock(state().agentLock);
	return state().apiKey;
}

int AnalyticsAgent::sessionContinueSeconds()
{
	return state().sessionContinueSeconds;
}

bool AnalyticsAgent::udidEnabled()
{
	return true;
}

bool AnalyticsAgent::appPromoEnabled()
{
	return state().adFlags[0];
}

bool AnalyticsAgent::videoAdsEnabled()
{
	return state().adFlags[1];
}

bool AnalyticsAgent::adSlotEnabled()
{
	return state().adFlags[2];
}

bool AnalyticsAgent::recallEnabled()
{
	return state().adFlags[3];
}

bool AnalyticsAgent::secureTransportEnabled()
{
	return state().secureTransport;
}

std::string AnalyticsAgent::getAnalyticsAgentVersion()
{
	return AnalyticsSession::getAgentVersion();
}

bool AnalyticsAgent::sendUsageInfo()
{
	return true;
}
}
