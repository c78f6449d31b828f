/*
 * Keeps the client's session data on disk: file paths keyed by the API key, JSON conversion of
 * session data, the list of saved session records, and the initial timestamp. Paths are built from
 * the fileKey that createActiveAnalyticsSession sets, so any path asked for before that call uses
 * whatever fileKey already holds. Every change to the saved list goes through updateSavedSessions.
 * savedSessions, setSavedSessions and addRecordToSavedSessions are each a lambda passed to it. On
 * disk the list is a JSON array of base64 strings, one per session record, in the order they were
 * added.
 */
#include "AnalyticsFiles.h"
#include "AnalyticsUtil.h"
#include "AnalyticsJSON.h"
#include "AnalyticsState.h"
#include <analytics/AnalyticsSession.h>
#include <analytics/AnalyticsDevice.h>
#include <io/detail/paths.h>
#include <lang/System.h>
#include <lang/Throwable.h>
#include <algorithm>
#include <cstdio>

namespace analytics
{
using detail::debugLog;
using detail::state;

namespace
{
// Encodes each byte string as a base64 JSON string, keeping the order; the caller owns the
// returned array and must delete it.
cJSON* bytesArray(const std::vector<Bytes>& list)
{
	cJSON* array = cJSON_CreateArray();
	for (const Bytes& b : list)
		cJSON_AddItemToArray(array, cJSON_CreateString(detail::base64Encode(b).c_str()));
	return array;
}

// Reverses bytesArray for one member of obj. A missing or non-array member gives an empty list,
// and items that are not strings or fail to decode are skipped, so the other items still load.
std::vector<Bytes> readBytesArray(const cJSON* obj, const char* key)
{
	std::vector<Bytes> out;
	const cJSON* array = cJSON_GetObjectItemCaseSensitive(obj, key);
	if (!cJSON_IsArray(array))
		return out;
	for (const cJSON* item = array->child; item; item = item->next)
	{
		if (!cJSON_IsString(item) || !item->valuestring)
			continue;
		if (std::optional<Bytes> b = detail::base64Decode(item->valuestring))
			out.push_back(*b);
	}
	return out;
}

// Builds dir/<name><hash>[_<agent version>].archive. The undotted older name is returned when a
// file with it already exists, so data already kept under it goes on being used; otherwise the
// dotted name is returned whether that file exists or not.
std::string keyedPath(const char* newer, const char* older, bool withVersion)
{
	const std::string dir = AnalyticsSession::filePathDirectory();
	std::string key;
	{
		// createActiveAnalyticsSession writes fileKey under classLock, so it is copied out under
		// the same lock.
		std::lock_guard<std::mutex> lock(state().classLock);
		key = state().fileKey;
	}
	const std::string hash = std::to_string(AnalyticsSession::fileKeyHash(key));
	const std::string tail = withVersion ? hash + "_" + AnalyticsSession::getAgentVersion() + ".archive" : hash + ".archive";
	const std::string old = dir + "/" + older + tail;
	if (AnalyticsFiles::exists(old))
		return old;
	return dir + "/" + newer + tail;
}

// The bytes a record starts with: version, application version, start.
std::optional<Bytes> recordIdentity(const Bytes& record)
{
	// Bytes 2 and 3 hold the length field, so at least four bytes are needed to read it.
	if (record.size() < 4)
		return std::nullopt;
	// The length field is big-endian and is framed by 4 leading bytes and 8 trailing bytes. For
	// example, record[2]=0x00 and record[3]=0x05 give 4+5+8 = 17 bytes.
	const size_t length = 4 + ((static_cast<size_t>(record[2]) << 8) | record[3]) + 8;
	// A record shorter than its own declared prefix has no identity, and addRecordToSavedSessions
	// then adds it without a duplicate check.
	if (record.size() < length)
		return std::nullopt;
	return Bytes(record.begin(), record.begin() + length);
}

// The saved records, or none when the file exists but cannot be read.
std::optional<std::vector<Bytes>> readSavedSessions(const std::string& path)
{
	std::vector<Bytes> out;
	// A missing file means an empty list, not a failure.
	if (!AnalyticsFiles::exists(path))
		return out;
	const std::optional<std::string> text = AnalyticsFiles::readFile(path);
	// A file that exists but cannot be read gives nullopt, so updateSavedSessions writes nothing
	// over it.
	if (!text)
		return std::nullopt;
	cJSON* json = cJSON_ParseWithLength(text->data(), text->size());
	// A failed parse returns null, and that counts as damaged too.
	bool damaged = !cJSON_IsArray(json);
	if (!damaged)
	{
		for (const cJSON* item = json->child; item && !damaged; item = item->next)
		{
			// A single bad item marks the whole file damaged, and none of the items already
			// decoded are kept.
			std::optional<Bytes> b = cJSON_IsString(item) && item->valuestring ? detail::base64Decode(item->valuestring) : std::nullopt;
			if (b)
				out.push_back(*b);
			else
				damaged = true;
		}
	}
	cJSON_Delete(json);
	// If the damaged file cannot be moved aside, the read fails so that it is not overwritten.
	// Once it is moved, the next write starts a new file.
	if (damaged)
	{
		// Kept aside for inspection; the list starts again empty.
		if (AnalyticsFiles::moveAside(path).empty())
			return std::nullopt;
		debugLog("AnalyticsAgent: damaged saved sessions moved aside");
		out.clear();
	}
	return out;
}
}

// Each byte of the key is XORed into the hash, and the hash is then multiplied by a fixed
// constant, wrapping modulo 2^32. The same key therefore always maps to the same file names.
int32_t AnalyticsSession::fileKeyHash(const std::string& apiKey)
{
	uint32_t h = 2166136261u;
	for (unsigned char c : apiKey)
	{
		h ^= c;
		h *= 16777619u;
	}
	// The bits are reinterpreted as signed, so the number in a file name can be negative.
	return static_cast<int32_t>(h);
}

std::string AnalyticsSession::filePathDirectory()
{
	std::string dir;
	if (AnalyticsUtil::getSystemVersionAsAnInteger() <= 50000)
		dir = AnalyticsDevice::cachesDirectory();
	else
		dir = io::detail::appdataPath() + "/AnalyticsFiles";
	// The directory is created on every call, so callers can write into it straight away.
	AnalyticsFiles::makeDirectories(dir);
	return dir;
}

std::string AnalyticsSession::sessionsFilePath()
{
	return keyedPath(".analyticsStored", "analyticsStored", true);
}

std::string AnalyticsSession::currentSessionFilePath()
{
	return keyedPath(".analyticsCurrent", "analyticsCurrent", true);
}

std::string AnalyticsSession::sessionSentFilePath()
{
	return keyedPath(".analyticsSent", "analyticsSent", true);
}

std::string AnalyticsSession::initialTimestampFilePath()
{
	// Unlike the other paths, this one carries no agent version, so the initial timestamp is kept
	// across agent versions.
	return keyedPath(".initialTimestamp", "initialTimestamp", false);
}

std::string AnalyticsSession::adStateCallbacksFilePath()
{
	return keyedPath(".analyticsAdStateCallbacks", "analyticsAdStateCallbacks", true);
}

// userID is written only when set, so fromJSON reads it back as nullopt. Each error is a
// five-element array of sequence, recorded time or null, id, message and exception, which fromJSON
// reads back by position.
cJSON* AnalyticsSessionData::toJSON() const
{
	cJSON* obj = cJSON_CreateObject();
	detail::jsonAddInteger(obj, "serializationVersion", serializationVersion);
	detail::jsonAddDate(obj, "startTime", startTime);
	detail::jsonAddDate(obj, "endTime", endTime);
	detail::jsonAddDate(obj, "pauseTime", pauseTime);
	detail::jsonAddInteger(obj, "pauseIntervalMillis", totalPauseIntervalMillis);
	cJSON* counts = cJSON_AddObjectToObject(obj, "eventCounts");
	for (const auto& c : eventCounts)
		detail::jsonAddInteger(counts, c.first.c_str(), c.second);
	cJSON* log = cJSON_AddArrayToObject(obj, "eventLog");
	for (const AnalyticsEvent& e : eventLog)
		cJSON_AddItemToArray(log, e.toJSON());
	cJSON_AddBoolToObject(obj, "eventLogComplete", eventLogComplete);
	cJSON* errorList = cJSON_AddArrayToObject(obj, "errors");
	for (const AnalyticsErrorEntry& e : errors)
	{
		cJSON* entry = cJSON_CreateArray();
		cJSON_AddItemToArray(entry, detail::jsonInteger(e.sequence));
		cJSON_AddItemToArray(entry, e.recorded ? detail::jsonInteger(*e.recorded) : cJSON_CreateNull());
		cJSON_AddItemToArray(entry, cJSON_CreateString(e.errorID.c_str()));
		cJSON_AddItemToArray(entry, cJSON_CreateString(e.message.c_str()));
		cJSON_AddItemToArray(entry, cJSON_CreateString(e.exception.c_str()));
		cJSON_AddItemToArray(errorList, entry);
	}
	detail::jsonAddInteger(obj, "totalErrorCount", totalErrorCount);
	cJSON_AddItemToObject(obj, "adLog", bytesArray(adLog));
	cJSON_AddItemToObject(obj, "adSlotAdLog", bytesArray(adSlotAdLog));
	cJSON_AddNumberToObject(obj, "latitude", latitude);
	cJSON_AddNumberToObject(obj, "longitude", longitude);
	cJSON_AddNumberToObject(obj, "accuracy", accuracy);
	cJSON_AddBoolToObject(obj, "crashed", crashed);
	cJSON_AddStringToObject(obj, "apiKey", apiKey.c_str());
	cJSON_AddStringToObject(obj, "appVersion", appVersion.c_str());
	if (userID)
		cJSON_AddStringToObject(obj, "userID", userID->c_str());
	detail::jsonAddInteger(obj, "pageViewCount", pageViewCount);
	cJSON_AddStringToObject(obj, "locale", locale.c_str());
	cJSON_AddStringToObject(obj, "timeZone", timeZone.c_str());
	cJSON_AddBoolToObject(obj, "internetAvailable", internetAvailable);
	detail::jsonAddDate(obj, "age", age);
	detail::jsonAddInteger(obj, "gender", gender);
	return obj;
}

// Missing or wrong-typed fields fall back to what the detail helpers return. Only a non-object or
// an unsupported version makes this fail.
std::optional<AnalyticsSessionData> AnalyticsSessionData::fromJSON(const cJSON* json)
{
	if (!cJSON_IsObject(json))
		return std::nullopt;
	AnalyticsSessionData d;
	d.serializationVersion = static_cast<int32_t>(detail::jsonInteger(json, "serializationVersion"));
	// Version 1 is accepted, and so is any value not above zero, such as an absent field read as
	// zero. Any other positive version is rejected.
	if (d.serializationVersion > 0 && d.serializationVersion != 1)
		return std::nullopt;
	d.startTime = detail::jsonDate(json, "startTime");
	d.endTime = detail::jsonDate(json, "endTime");
	d.pauseTime = detail::jsonDate(json, "pauseTime");
	d.totalPauseIntervalMillis = detail::jsonInteger(json, "pauseIntervalMillis");
	const cJSON* counts = cJSON_GetObjectItemCaseSensitive(json, "eventCounts");
	if (cJSON_IsObject(counts))
	{
		for (const cJSON* c = counts->child; c; c = c->next)
		{
			// Members of eventCounts that are not numbers are skipped.
			if (c->string && cJSON_IsNumber(c))
				d.eventCounts[c->string] = static_cast<int32_t>(detail::jsonInteger(counts, c->string));
		}
	}
	const cJSON* log = cJSON_GetObjectItemCaseSensitive(json, "eventLog");
	if (cJSON_IsArray(log))
	{
		for (const cJSON* e = log->child; e; e = e->next)
		{
			if (cJSON_IsObject(e))
				d.eventLog.push_back(AnalyticsEvent::fromJSON(e));
		}
	}
	d.eventLogComplete = detail::jsonBool(json, "eventLogComplete");
	const cJSON* errorList = cJSON_GetObjectItemCaseSensitive(json, "errors");
	if (cJSON_IsArray(errorList))
	{
		for (const cJSON* e = errorList->child; e; e = e->next)
		{
			// An entry that is not exactly five long is dropped whole.
			if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) != 5)
				continue;
			const cJSON* item[5];
			for (int i = 0; i < 5; ++i)
				item[i] = cJSON_GetArrayItem(e, i);
			AnalyticsErrorEntry entry;
			entry.sequence = cJSON_IsNumber(item[0]) ? static_cast<int64_t>(item[0]->valuedouble) : 0;
			// A non-number, such as the null written by toJSON, leaves recorded unset.
			if (cJSON_IsNumber(item[1]))
				entry.recorded = static_cast<int64_t>(item[1]->valuedouble);
			std::string* texts[3] = {&entry.errorID, &entry.message, &entry.exception};
			for (int i = 0; i < 3; ++i)
				*texts[i] = cJSON_IsString(item[2 + i]) && item[2 + i]->valuestring ? item[2 + i]->valuestring : "";
			d.errors.push_back(entry);
		}
	}
	d.totalErrorCount = static_cast<int32_t>(detail::jsonInteger(json, "totalErrorCount"));
	d.adLog = readBytesArray(json, "adLog");
	d.adSlotAdLog = readBytesArray(json, "adSlotAdLog");
	d.latitude = detail::jsonNumber(json, "latitude");
	d.longitude = detail::jsonNumber(json, "longitude");
	d.accuracy = static_cast<float>(detail::jsonNumber(json, "accuracy"));
	d.crashed = detail::jsonBool(json, "crashed");
	d.apiKey = detail::jsonString(json, "apiKey").value_or(std::string());
	d.appVersion = detail::jsonString(json, "appVersion").value_or(std::string());
	d.userID = detail::jsonString(json, "userID");
	d.pageViewCount = static_cast<int32_t>(detail::jsonInteger(json, "pageViewCount"));
	d.locale = detail::jsonString(json, "locale").value_or(std::string());
	d.timeZone = detail::jsonString(json, "timeZone").value_or(std::string());
	d.internetAvailable = detail::jsonBool(json, "internetAvailable");
	d.age = detail::jsonDate(json, "age");
	d.gender = static_cast<int32_t>(detail::jsonInteger(json, "gender"));
	return d;
}

// Sets fileKey first, because every file path below, including the current-session path, is keyed
// by it.
std::shared_ptr<AnalyticsSession> AnalyticsSession::createActiveAnalyticsSession(const std::string& apiKey, const std::string& appVersion)
{
	{
		std::lock_guard<std::mutex> lock(state().classLock);
		state().fileKey = apiKey;
	}
	const std::string path = currentSessionFilePath();
	std::optional<AnalyticsSessionData> former;
	try
	{
		// A leftover file at the current-session path is taken as a session that never closed. A
		// read that throws, or data that does not parse, counts as no former session.
		cJSON* json = AnalyticsFiles::readJSON(path);
		former = AnalyticsSessionData::fromJSON(json);
		cJSON_Delete(json);
	}
	catch (...)
	{
		former.reset();
	}
	if (former)
	{
		former->crashed = true;
		// The record is deduplicated by identity inside addRecordToSavedSessions, so an identical
		// record that was already saved is not added twice.
		addRecordToSavedSessions(former->record());
		debugLog("AnalyticsAgent: Add crashed former session");
	}
	else
	{
		// An absent or unreadable leftover is deleted, so the next start does not try it again.
		AnalyticsFiles::remove(path);
	}
	// An empty appVersion falls back to the bundle version.
	auto session = std::make_shared<AnalyticsSession>(apiKey, appVersion.empty() ? AnalyticsDevice::bundleVersion() : appVersion);
	setCurrentSession(session);
	debugLog("AnalyticsAgent: Created active session with API[" + apiKey + "]");
	return session;
}

// Returns false only when the list cannot be read or the write fails. A change lambda that returns
// false leaves the file untouched and still counts as success.
bool AnalyticsSession::updateSavedSessions(const std::function<bool(std::vector<Bytes>&)>& change)
{
	// savedSessionsLock is held from the read through the write, so two concurrent updates cannot
	// lose each other's changes.
	std::lock_guard<std::mutex> lock(state().savedSessionsLock);
	const std::string path = sessionsFilePath();
	std::optional<std::vector<Bytes>> list = readSavedSessions(path);
	if (!list)
		return false;
	if (!change(*list))
		return true;
	cJSON* json = bytesArray(*list);
	// Waited for: a sent record must be gone from the disk before its answer is acted on, and a
	// closed session's own file goes only once its record is kept here.
	const bool ok = AnalyticsFiles::writeJSON(path, json, true);
	cJSON_Delete(json);
	return ok;
}

std::vector<Bytes> AnalyticsSession::savedSessions()
{
	std::vector<Bytes> out;
	updateSavedSessions([&out](std::vector<Bytes>& list) {
		out = list;
		// Returning false copies the list out without rewriting the file.
		return false;
	});
	return out;
}

bool AnalyticsSession::setSavedSessions(const std::vector<Bytes>& sessions)
{
	return updateSavedSessions([&sessions](std::vector<Bytes>& list) {
		list = sessions;
		return true;
	});
}

bool AnalyticsSession::addRecordToSavedSessions(const Bytes& record)
{
	return updateSavedSessions([&record](std::vector<Bytes>& list) {
		// Duplicates are found by their identity prefix, not by whole bytes, so a record with the
		// same identity but other contents is not added.
		const std::optional<Bytes> identity = recordIdentity(record);
		if (identity)
		{
			for (const Bytes& saved : list)
			{
				if (recordIdentity(saved) == identity)
					return false;
			}
		}
		list.push_back(record);
		// Trimming happens inside the same locked update, so the file never holds more than
		// maxSessions records.
		removeOldSessionsIfNecessary(list);
		return true;
	});
}

bool AnalyticsSession::addToSavedSessions(const AnalyticsSession& session)
{
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Add session with startTime[" + detail::dateText(session.startTime()) + "] to saved sessions");
	return addRecordToSavedSessions(session.data());
}

// Drops the oldest records, the ones at the front, down to the limit. For example, with a maximum
// of 50 and 52 records, the first 2 are erased.
std::vector<Bytes>& AnalyticsSession::removeOldSessionsIfNecessary(std::vector<Bytes>& sessions)
{
	const size_t max = static_cast<size_t>(maxSessions());
	if (sessions.size() > max)
	{
		const size_t extra = sessions.size() - max;
		debugLog("AnalyticsAgent: Max sessions allowed[" + std::to_string(max) + "] exceeded");
		debugLog("AnalyticsAgent: Removing [" + std::to_string(extra) + "] sessions from saved sessions");
		sessions.erase(sessions.begin(), sessions.begin() + extra);
	}
	return sessions;
}

void AnalyticsSession::setMaxSessions(int maxSessions)
{
	// The value is clamped to at least 1, so a zero or negative setting never empties the list on
	// every add.
	state().maxSessions = std::max(1, maxSessions);
}

int AnalyticsSession::maxSessions()
{
	return state().maxSessions;
}

bool AnalyticsSession::sentSession()
{
	// Only whether the marker file exists matters; its contents are never read.
	const bool sent = AnalyticsFiles::exists(sessionSentFilePath());
	debugLog("AnalyticsAgent: application sent session[" + std::to_string(sent) + "]");
	return sent;
}

void AnalyticsSession::setSentSession()
{
	const std::string path = sessionSentFilePath();
	// The empty marker file is written once and never rewritten.
	if (!AnalyticsFiles::exists(path))
		AnalyticsFiles::writeFile(path, std::string());
}

Date AnalyticsSession::initialTimestamp()
{
	// The lock covers read, fallback and write, so two callers cannot save different first
	// timestamps.
	std::lock_guard<std::mutex> lock(state().initialTimestampLock);
	const std::string path = initialTimestampFilePath();
	if (AnalyticsFiles::exists(path))
	{
		cJSON* json = AnalyticsFiles::readJSON(path);
		const Date saved = detail::jsonDate(json, "initialTimestamp");
		cJSON_Delete(json);
		// A file without a valid date falls through and is overwritten below.
		if (saved)
		{
			if (AnalyticsUtil::isDebugLogEnabled())
				debugLog("AnalyticsAgent: Initial timestamp[" + detail::dateText(saved) + "] from saved source");
			return saved;
		}
	}
	const std::shared_ptr<AnalyticsSession> current = currentSession();
	// The start of the current session is used when one exists; otherwise the current time in
	// microseconds is used.
	const Date date = current ? current->startTime() : Date(lang::System::currentTimeMicros());
	cJSON* json = cJSON_CreateObject();
	detail::jsonAddDate(json, "initialTimestamp", date);
	AnalyticsFiles::writeJSON(path, json);
	cJSON_Delete(json);
	if (AnalyticsUtil::isDebugLogEnabled())
		debugLog("AnalyticsAgent: Initial timestamp[" + detail::dateText(date) + "] created and saved");
	return date;
}
}
