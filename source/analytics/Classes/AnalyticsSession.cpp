/*
 * Holds one analytics session's data (m_data) and keeps it on disk in the current-session file
 * until the session is closed into the saved-session records. Mutators take m_lock, change m_data
 * and call markChanged. Some then save at once through saveToDisk, which copies the data under
 * m_lock and queues JSON with AnalyticsFiles' asynchronous writer. The write ticket is kept so
 * that changed() can see a failed write and a retry can follow. m_saveLock serialises saveToDisk
 * with saveSession, so no save can interleave with the final write. Once saveSession sets
 * m_closed, mutators that check the flag return unchanged. state().classLock guards the
 * process-wide current session and the last page-view time.
 */
#include <analytics/AnalyticsSession.h>
#include "AnalyticsAutoIncrement.h"
#include "AnalyticsUtil.h"
#include "AnalyticsState.h"
#include "AnalyticsFiles.h"
#include <analytics/AnalyticsDevice.h>
#include <cjson/cJSON.h>
#include <lang/System.h>
#include <lang/Throwable.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <typeinfo>

namespace analytics
{
using detail::debugLog;
using detail::state;
using detail::typeName;

namespace
{
// Formats, for example, parameters a→1 and b→2 as "{a = 1, b = 2}". An empty map gives "{}" and
// null gives "(null)". out.size() > 1 means something already follows the "{".
std::string describe(const AnalyticsSession::Parameters* parameters)
{
	if (!parameters)
		return "(null)";
	std::string out = "{";
	for (const auto& p : *parameters)
		out += (out.size() > 1 ? ", " : "") + p.first + " = " + p.second;
	return out + "}";
}

int64_t now()
{
	return lang::System::currentTimeMicros();
}
}

bool AnalyticsErrorEntry::operator==(const AnalyticsErrorEntry& o) const
{
	return sequence == o.sequence && recorded == o.recorded && errorID == o.errorID && message == o.message && exception == o.exception;
}

// -1 while endTime is unset, that is, while the session has not ended; otherwise the interval from
// start to end.
int64_t AnalyticsSessionData::sessionLength() const
{
	if (!endTime)
		return -1;
	return AnalyticsProtocolData::timeIntervalFrom(startTime, endTime);
}

// A new session gets event logging and close reports on. It is saved at once, so its file exists
// from the start.
AnalyticsSession::AnalyticsSession(const std::string& apiKey, const std::string& appVersion)
{
	init();
	m_data.startTime = now();
	m_data.apiKey = apiKey;
	m_data.appVersion = appVersion;
	m_data.locale = AnalyticsDevice::locale();
	m_data.timeZone = AnalyticsDevice::timeZone();
	m_eventLoggingEnabled = true;
	m_sessionReportsOnCloseEnabled = true;
	saveToDisk();
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Initialized session from scratch with startTime[" + detail::dateText(m_data.startTime) + "]");
}

// Restores stored data without saving it. Every flag stays false from init().
AnalyticsSession::AnalyticsSession(const AnalyticsSessionData& data)
{
	init();
	m_data = data;
}

void AnalyticsSession::init()
{
	m_eventLoggingEnabled = false;
	m_sessionReportsOnCloseEnabled = false;
	m_sessionReportsOnPauseEnabled = false;
	m_changed = false;
	m_closed = false;
}

AnalyticsSession::~AnalyticsSession()
{
	debugLog("AnalyticsAgent: dealloc session");
}

std::string AnalyticsSession::getAgentVersion()
{
	return std::to_string(AGENT_VERSION);
}

std::shared_ptr<AnalyticsSession> AnalyticsSession::currentSession()
{
	std::lock_guard<std::mutex> lock(state().classLock);
	return state().currentSession;
}

void AnalyticsSession::setCurrentSession(const std::shared_ptr<AnalyticsSession>& session)
{
	std::shared_ptr<AnalyticsSession> old;
	{
		std::lock_guard<std::mutex> lock(state().classLock);
		old = state().currentSession;
		state().currentSession = session;
	}
	// The old one may be freed here, outside the class lock.
}

void AnalyticsSession::resetProcessState()
{
	detail::resetState();
}

void AnalyticsSession::setEndOfSessionSender(void (*sender)())
{
	state().endOfSessionSender = sender;
}

// Truncates toward zero to three decimals. For example, 12.34567 goes to 12345 and then 12.345,
// and -0.0019 goes to -1 and then -0.001. NaN gives 0, and 1e7 is clamped to 2147483647, giving
// 2147483.647.
double AnalyticsSession::reduceLocationPrecision(double value)
{
	if (std::isnan(value))
		return 0;
	const double scaled = std::trunc(value * 1000);
	// Beyond 32 bits the conversion would be undefined: take the nearest limit.
	const int32_t v = scaled >= 2147483647.0 ? INT32_MAX : scaled <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(scaled);
	return static_cast<double>(v) / 1000;
}

// m_saveLock is held for the whole call. m_changed is cleared before the write, so edits made
// during the write mark the session again. The result only says whether the write was queued; a
// later failure shows through the ticket in changed(). A closed session returns false without
// writing.
bool AnalyticsSession::saveToDisk()
{
	std::lock_guard<std::mutex> saving(m_saveLock);
	AnalyticsSessionData copy;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return false;
		m_data.serializationVersion = 1;
		copy = m_data;
		m_changed = false;
	}
	cJSON* json = copy.toJSON();
	auto ticket = std::make_shared<io::WriteTicket>();
	const bool ok = AnalyticsFiles::writeJSON(currentSessionFilePath(), json, false, ticket.get());
	cJSON_Delete(json);
	std::lock_guard<std::mutex> lock(m_lock);
	// A write that could not be queued marks the session changed again, so the next saveIfChanged
	// retries it.
	if (!ok)
		m_changed = true;
	m_lastSave = ticket;
	return ok;
}

bool AnalyticsSession::saveIfChanged()
{
	return changed() ? saveToDisk() : true;
}

// True when there are unsaved edits, or when the last write has finished and failed; always false
// once the session is closed.
bool AnalyticsSession::changed() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	const bool failed = m_lastSave && m_lastSave->done() && !m_lastSave->written();
	return (m_changed || failed) && !m_closed;
}

bool AnalyticsSession::closed() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_closed;
}

// Each call overwrites pauseTime, so after two pauses the interval is counted from the later one.
void AnalyticsSession::pauseSession()
{
	Date pause;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_data.pauseTime = now();
		pause = m_data.pauseTime;
		markChanged();
	}
	saveToDisk();
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Pause session with pauseTime[" + detail::dateText(pause) + "]");
}

// Does nothing when no pause is pending. Clearing pauseTime keeps a second resume from adding the
// same gap twice: for example, a pause of 5 s adds 5 s once to totalPauseIntervalMillis.
void AnalyticsSession::resumeSession()
{
	Date resume;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (!m_data.pauseTime)
			return;
		resume = now();
		m_data.totalPauseIntervalMillis += AnalyticsProtocolData::timeIntervalFrom(m_data.pauseTime, resume);
		m_data.pauseTime.reset();
		markChanged();
	}
	saveToDisk();
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Resume session with resumeTime[" + detail::dateText(resume) + "]");
}

// Only the first call gets past m_closed, and it marks the session closed before writing. The file
// is rewritten only when the last queued save is missing, out of date or failed. The file is
// removed only once the record has been added to the saved sessions.
void AnalyticsSession::saveSession()
{
	AnalyticsSessionData copy;
	{
		std::lock_guard<std::mutex> saving(m_saveLock);
		bool saved;
		{
			std::lock_guard<std::mutex> lock(m_lock);
			if (m_closed)
				return;
			m_data.serializationVersion = 1;
			copy = m_data;
			// The last save holds this state already (it may still be with the writer).
			saved = m_lastSave && !m_changed && !(m_lastSave->done() && !m_lastSave->written());
			m_closed = true;
			m_changed = false;
		}
		// Final state first: should the process end before the record is kept,
		// the next start finds it there; the record check keeps it from being kept twice.
		const std::string path = currentSessionFilePath();
		if (!saved)
		{
			cJSON* json = copy.toJSON();
			AnalyticsFiles::writeJSON(path, json);
			cJSON_Delete(json);
		}
		if (AnalyticsUtil::isDebugLogEnabled())
			debugLog("AnalyticsAgent: Add session with startTime[" + detail::dateText(copy.startTime) + "] to saved sessions");
		if (addRecordToSavedSessions(copy.record()))
			AnalyticsFiles::remove(path);
	}
	// classLock is taken only after m_saveLock has been released. The current-session pointer is
	// cleared only while it still points here, so a newer session installed in the meantime stays
	// current.
	std::lock_guard<std::mutex> lock(state().classLock);
	if (state().currentSession.get() == this)
		state().currentSession.reset();
}

void AnalyticsSession::endSession()
{
	endSessionAndSend(true, true);
}

// Stamps endTime and force-ends timed events at that time under m_lock. The sender runs outside
// the lock, and only when close reports are on and send is true. Then the session is either closed
// or just saved: the agent's pause path passes (false, false).
void AnalyticsSession::endSessionAndSend(bool send, bool removeCurrentSession)
{
	Date end;
	bool reports;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return;
		m_data.endTime = now();
		end = m_data.endTime;
		reports = m_sessionReportsOnCloseEnabled;
		markChanged();
		if (AnalyticsUtil::isDebugLogEnabled())
			debugLog("AnalyticsAgent: Ending session with endTime[" + detail::dateText(end) + "]");
		endTimedEventsLocked();
	}
	// Set through setEndOfSessionSender; when it is null, nothing is sent.
	void (*sender)() = state().endOfSessionSender;
	if (reports && send && sender)
		sender();
	if (removeCurrentSession)
		saveSession();
	else
		saveToDisk(); // a pause: its end time and ended events survive a crash
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Ending session with endTime[" + detail::dateText(end) + "] complete");
}

void AnalyticsSession::recordEvent(const std::string& name, const Parameters& parameters, bool timed)
{
	recordEvent(name, &parameters, timed);
}

// markChanged runs even for a rejected event. Events with an empty name or more than
// MAX_EVENT_PARAMETERS parameters are dropped, and the log is marked incomplete. A known name has
// its count raised; a new name is counted only while fewer than MAX_EVENT_COUNTS names exist. An
// event goes into the log only if it was counted, the log is below MAX_EVENT_LOG_COUNT and logging
// is on. Otherwise eventLogComplete turns false.
void AnalyticsSession::recordEvent(const std::string& name, const Parameters* parameters, bool timed)
{
	const bool logging = AnalyticsUtil::isDebugLogEnabled();
	if (logging)
		debugLog("AnalyticsAgent: Recording event eventName[" + name + "] with parameters[" + describe(parameters) + "]");
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return;
		markChanged();
		if (name.empty() || (parameters && parameters->size() > MAX_EVENT_PARAMETERS))
		{
			m_data.eventLogComplete = false;
			if (logging)
				debugLog("AnalyticsAgent: Event eventName[" + name + "] with parameters[" + describe(parameters) + "] not recorded");
		}
		else
		{
			bool counted = false;
			auto it = m_data.eventCounts.find(name);
			if (it != m_data.eventCounts.end())
			{
				++it->second;
				counted = true;
			}
			else if (m_data.eventCounts.size() < MAX_EVENT_COUNTS)
			{
				it = m_data.eventCounts.emplace(name, 1).first;
				counted = true;
			}
			if (counted && logging)
				debugLog("AnalyticsAgent: Event count for eventName[" + name + "] updated to count[" + std::to_string(it->second) + "]");
			if (counted && m_data.eventLog.size() < MAX_EVENT_LOG_COUNT && m_eventLoggingEnabled)
			{
				m_data.eventLog.emplace_back(name, timed, parameters ? *parameters : Parameters());
				if (logging)
					debugLog("AnalyticsAgent: Event log for eventName[" + name + "] updated");
			}
			else
			{
				m_data.eventLogComplete = false;
			}
		}
	}
	if (logging)
		debugLog("AnalyticsAgent: Recording event eventName[" + name + "] with parameters[" + describe(parameters) + "] complete");
}

// Ends every unterminated event with this name, not only the latest one, and replaces its
// parameters when some are given. No match changes nothing, and nothing is saved here.
void AnalyticsSession::endTimedEvent(const std::string& name, const Parameters* parameters)
{
	const int64_t end = now();
	std::lock_guard<std::mutex> lock(m_lock);
	for (AnalyticsEvent& e : m_data.eventLog)
	{
		if (!e.isUnterminated() || e.name() != name)
			continue;
		e.setEnded(end);
		if (parameters)
			e.setParameters(*parameters);
		markChanged();
		if (AnalyticsUtil::isDebugLogEnabled())
			debugLog("AnalyticsAgent: event named[" + name + "] ended at " + detail::dateText(end));
	}
}

void AnalyticsSession::endTimedEvents()
{
	std::lock_guard<std::mutex> lock(m_lock);
	endTimedEventsLocked();
}

// The caller must hold m_lock and have set m_data.endTime. Unterminated events and events ended
// automatically before are all stamped with the current endTime. So after a pause and a later end,
// the events ended at the pause take the later time. Events ended through endTimedEvent are left
// as they are.
void AnalyticsSession::endTimedEventsLocked()
{
	const bool logging = AnalyticsUtil::isDebugLogEnabled();
	if (logging)
		debugLog("AnalyticsAgent: ending all unterminated timed events with _endTime[" + detail::dateText(m_data.endTime) + "]...");
	for (AnalyticsEvent& e : m_data.eventLog)
	{
		if (!e.isUnterminated() && !e.automaticallyEnded())
			continue;
		e.setEnded(m_data.endTime);
		e.setAutomaticallyEnded(true);
		markChanged();
		if (logging)
			debugLog("AnalyticsAgent: forcefully terminated event named[" + e.name() + "]");
	}
	if (logging)
		debugLog("AnalyticsAgent: ...finished ending un-ended timed events.");
}

// The text is "<type name>: <message>", or "nil" when there is no exception.
void AnalyticsSession::recordError(const std::string& errorID, const std::string& message, const lang::Throwable* exception)
{
	const std::string text = exception ? typeName(typeid(*exception)) + ": " + exception->getMessage().format() : "nil";
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and exception[" + text + "]");
	recordErrorWithString(errorID, message, text);
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and exception[" + text + "] complete");
}

void AnalyticsSession::recordError(const std::string& errorID, const std::string& message, const std::exception* exception)
{
	const std::string text = exception ? typeName(typeid(*exception)) + ": " + exception->what() : "nil";
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and exception[" + text + "]");
	recordErrorWithString(errorID, message, text);
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and exception[" + text + "] complete");
}

void AnalyticsSession::recordError(const std::string& errorID, const std::string& message, const std::error_code* error)
{
	// The text is the message followed by the category name, for example "...: generic" for
	// std::generic_category.
	const std::string text = error ? error->message() + ": " + error->category().name() : "nil";
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and error[" + text + "]");
	recordErrorWithString(errorID, message, text);
	debugLog("AnalyticsAgent: Recording error id[" + errorID + "] with message[" + message + "] and error[" + text + "] complete");
}

// totalErrorCount counts every error, but only the first MAX_ERRORS are stored. Each stored error
// takes the next value of the process-wide ERROR_COUNTER. The session is saved either way, because
// the count changed.
void AnalyticsSession::recordErrorWithString(const std::string& errorID, const std::string& message, const std::string& exceptionString)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return;
		++m_data.totalErrorCount;
		markChanged();
		if (m_data.errors.size() < MAX_ERRORS)
		{
			AnalyticsErrorEntry entry;
			entry.sequence = AnalyticsAutoIncrement::instance().nextCountFor(AnalyticsAutoIncrement::ERROR_COUNTER);
			entry.recorded = now();
			entry.errorID = errorID;
			entry.message = message;
			entry.exception = exceptionString;
			m_data.errors.push_back(entry);
			debugLog("AnalyticsAgent: Error id[" + errorID + "] updated");
		}
		else
		{
			debugLog("AnalyticsAgent: Error id[" + errorID + "] not recorded");
		}
	}
	saveToDisk();
}

// The member pointer selects which list is used. At MAX_IMPRESSIONS nothing is recorded, not even
// the replacement of an equal entry, and the session is not marked changed. An equal impression is
// overwritten in place, so the list holds no duplicates.
void AnalyticsSession::recordImpression(std::vector<Bytes> AnalyticsSessionData::*list, const Bytes& impression)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return;
		std::vector<Bytes>& log = m_data.*list;
		if (log.size() >= MAX_IMPRESSIONS)
		{
			debugLog("AnalyticsAgent: Impression not recorded because max impression is reached");
			return;
		}
		auto it = std::find(log.begin(), log.end(), impression);
		if (it != log.end())
			*it = impression;
		else
			log.push_back(impression);
		markChanged();
	}
	saveToDisk();
}

void AnalyticsSession::recordAdImpression(const Bytes& impression)
{
	recordImpression(&AnalyticsSessionData::adLog, impression);
}

void AnalyticsSession::recordAdSlotAdImpression(const Bytes& impression)
{
	recordImpression(&AnalyticsSessionData::adSlotAdLog, impression);
}

void AnalyticsSession::setLocation(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		if (m_closed)
			return;
		m_data.latitude = reduceLocationPrecision(latitude);
		m_data.longitude = reduceLocationPrecision(longitude);
		// The accuracy is the mean of the absolute values: horizontal -10 and vertical 30 give 20,
		// then 20.0 after rounding.
		m_data.accuracy = static_cast<float>(reduceLocationPrecision((std::fabs(horizontalAccuracy) + std::fabs(verticalAccuracy)) / 2.0));
		markChanged();
		if (AnalyticsUtil::isDebugLogEnabled())
			debugLog("AnalyticsAgent: New location set with lat[" + std::to_string(m_data.latitude) + "] long[" +
				std::to_string(m_data.longitude) + "] accuracy[" + std::to_string(m_data.accuracy) + "]");
	}
	saveToDisk();
}

void AnalyticsSession::maybeIncrementPageView()
{
	const int64_t t = now();
	{
		std::lock_guard<std::mutex> lock(state().classLock);
		Date& last = state().lastPageView;
		// The last counted time lives in state, not in the session, so a new session does not
		// reset it. A view within 300000 of now()'s units of the last counted one is ignored, and
		// the time is updated before the count is raised.
		if (last && t - *last <= 300000)
			return;
		last = t;
	}
	std::lock_guard<std::mutex> lock(m_lock);
	++m_data.pageViewCount;
	markChanged();
}

void AnalyticsSession::setUserID(const std::string& userID)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_data.userID = userID;
		markChanged();
	}
	debugLog("AnalyticsAgent: Set userID[" + userID + "]");
}

std::string AnalyticsSession::userID() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.userID.value_or(std::string());
}

void AnalyticsSession::setGender(const std::string& gender)
{
	// Only exactly "m" (1) and "f" (0) are known; anything else, "M" included, gives -1.
	const int32_t value = gender == "m" ? 1 : gender == "f" ? 0 : -1;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_data.gender = value;
		markChanged();
	}
	debugLog("given gender [" + gender + "], _gender = [" + std::to_string(value) + "]");
}

// Ages outside 1..150 are ignored. The stored value is local midnight on the first of January,
// `years` calendar years before the current local year, in now()'s microseconds. tm_isdst -1 lets
// mktime decide whether daylight saving applies.
void AnalyticsSession::setAge(int years)
{
	if (years <= 0 || years >= 151)
		return;
	const time_t t = static_cast<time_t>(now() / 1000000);
	tm local;
	localtime_r(&t, &local);
	tm birth = {};
	birth.tm_year = local.tm_year - years;
	birth.tm_mday = 1;
	birth.tm_isdst = -1;
	const Date date = static_cast<int64_t>(mktime(&birth)) * 1000000;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_data.age = date;
		markChanged();
	}
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: set age to [" + detail::dateText(date) + "]");
}

void AnalyticsSession::setEventLoggingEnabled(bool enabled)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_eventLoggingEnabled = enabled;
	}
	debugLog("AnalyticsAgent: Event logging enabled[" + std::to_string(enabled) + "]");
}

bool AnalyticsSession::eventLoggingEnabled() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_eventLoggingEnabled;
}

void AnalyticsSession::setSessionReportsOnCloseEnabled(bool enabled)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_sessionReportsOnCloseEnabled = enabled;
	}
	debugLog("AnalyticsAgent: Session reports on close enabled[" + std::to_string(enabled) + "]");
}

bool AnalyticsSession::sessionReportsOnCloseEnabled() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_sessionReportsOnCloseEnabled;
}

void AnalyticsSession::setSessionReportsOnPauseEnabled(bool enabled)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_sessionReportsOnPauseEnabled = enabled;
	}
	debugLog("AnalyticsAgent: Session reports on pause enabled[" + std::to_string(enabled) + "]");
}

bool AnalyticsSession::sessionReportsOnPauseEnabled() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_sessionReportsOnPauseEnabled;
}

bool AnalyticsSession::crashed() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.crashed;
}

void AnalyticsSession::setCrashed(bool crashed)
{
	std::lock_guard<std::mutex> lock(m_lock);
	m_data.crashed = crashed;
	markChanged();
}

Date AnalyticsSession::startTime() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.startTime;
}

std::string AnalyticsSession::apiKey() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.apiKey;
}

std::string AnalyticsSession::appVersion() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.appVersion;
}

void AnalyticsSession::setAppVersion(const std::string& version)
{
	std::lock_guard<std::mutex> lock(m_lock);
	m_data.appVersion = version;
	markChanged();
}

int32_t AnalyticsSession::pageViewCount() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.pageViewCount;
}

void AnalyticsSession::setPageViewCount(int32_t count)
{
	std::lock_guard<std::mutex> lock(m_lock);
	m_data.pageViewCount = count;
	markChanged();
}

bool AnalyticsSession::internetAvailable() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.internetAvailable;
}

void AnalyticsSession::setInternetAvailable(bool available)
{
	std::lock_guard<std::mutex> lock(m_lock);
	m_data.internetAvailable = available;
	markChanged();
}

Date AnalyticsSession::endTime() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.endTime;
}

void AnalyticsSession::setEndTime(const Date& date)
{
	std::lock_guard<std::mutex> lock(m_lock);
	m_data.endTime = date;
	markChanged();
}

// The copy is taken under m_lock, so data() encodes the record without holding the lock.
AnalyticsSessionData AnalyticsSession::snapshot() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data;
}

Bytes AnalyticsSession::data() const
{
	return snapshot().record();
}

int64_t AnalyticsSession::sessionLength() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_data.sessionLength();
}

int64_t AnalyticsSession::timeIntervalSinceSessionStart(const Date& date) const
{
	std::lock_guard<std::mutex> lock(m_lock);
	return AnalyticsProtocolData::timeIntervalFrom(m_data.startTime, date);
}
}
