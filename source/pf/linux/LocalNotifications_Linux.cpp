#include <pf/LocalNotifications.h>
#include <pf/AppSettings.h>
#include <pf/Folders.h>
#include <pf/StateFile.h>
#include "../AfterSaves.h"
#include "../DeliveryBatch.h"
#include "../JournaledFile.h"
#include <io/FileBounds.h>
#include <io/FileWriter.h>
#include <lang/Debug.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace pf
{
class LocalNotificationsImpl : public lang::Object
{
};

namespace
{
typedef LocalNotifications::Pending Pending;

bool earlier(const Pending& a, const Pending& b)
{
	return a.fireTime < b.fireTime;
}

// Why the entry cannot be used, or "" with `p` filled.
std::string readEntry(const cJSON* item, Pending& p)
{
	if (!cJSON_IsObject(item))
		return "it is not an object";
	const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "eventName");
	const cJSON* fire = cJSON_GetObjectItemCaseSensitive(item, "fireTime");
	const cJSON* text = cJSON_GetObjectItemCaseSensitive(item, "text");
	const cJSON* sound = cJSON_GetObjectItemCaseSensitive(item, "sound");
	if (!cJSON_IsString(name))
		return "it has no event name";
	// A number too large for a double reads as infinity, and would be written back as null.
	if (!cJSON_IsNumber(fire) || !std::isfinite(fire->valuedouble))
		return "its fire time is missing or out of range";
	if (text && !cJSON_IsString(text))
		return "its text is not a string";
	if (sound && !cJSON_IsBool(sound))
		return "its \"sound\" is not true or false";
	p = {name->valuestring, fire->valuedouble, text ? text->valuestring : "", cJSON_IsTrue(sound) != 0};
	return std::string();
}

// A fire time as the file gives it back. cJSON writes a number with fewer digits where its own
// check finds them close enough, and an entry read again (the writer's version landed, another
// copy wrote the file) is found by its fire time: heard, it would otherwise stay to be heard again.
double asWritten(double fireTime)
{
	std::unique_ptr<cJSON, void (*)(cJSON*)> number(cJSON_CreateNumber(fireTime), cJSON_Delete);
	std::unique_ptr<char, void (*)(void*)> text(number ? cJSON_PrintUnformatted(number.get()) : nullptr, cJSON_free);
	std::unique_ptr<cJSON, void (*)(cJSON*)> back(text ? cJSON_Parse(text.get()) : nullptr, cJSON_Delete);
	return cJSON_IsNumber(back.get()) ? back->valuedouble : fireTime;
}

typedef std::unique_ptr<cJSON, void (*)(cJSON*)> Step;

// What an entry takes in the file written whole: its JSON, and the indents and line ends the
// file's printing adds (some 27 bytes).
size_t fileBytes(const Pending& p)
{
	Step item(cJSON_CreateObject(), cJSON_Delete);
	cJSON_AddStringToObject(item.get(), "eventName", p.eventName.c_str());
	cJSON_AddNumberToObject(item.get(), "fireTime", p.fireTime);
	cJSON_AddStringToObject(item.get(), "text", p.text.c_str());
	cJSON_AddBoolToObject(item.get(), "sound", p.sound);
	std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(item.get()), cJSON_free);
	return (text ? std::strlen(text.get()) : 6 * (p.eventName.size() + p.text.size()) + 64) + 32;
}

// The file's own frame around its entries, with room to spare.
const size_t kFileFrame = 64;
// Written whole after each change while it is smaller than this: that costs about what the step
// did. A larger one is written whole by the poll once its journal has grown (JournaledFile::tidyDue).
const size_t kSmallFile = 64 << 10;

// A step names its entry by name and fire time, so applied twice it changes nothing.
Step entryStep(const char* kind, const Pending& p)
{
	Step record(cJSON_CreateObject(), cJSON_Delete);
	cJSON_AddStringToObject(record.get(), kind, p.eventName.c_str());
	cJSON_AddNumberToObject(record.get(), "fireTime", p.fireTime);
	return record;
}

Step heardStep(const Pending& p)
{
	return entryStep("heard", p);
}

// `replaced`, when given, is the entry of that name the schedule took the place of.
Step scheduledStep(const Pending& p, const Pending* replaced)
{
	Step record = entryStep("scheduled", p);
	cJSON_AddStringToObject(record.get(), "text", p.text.c_str());
	cJSON_AddBoolToObject(record.get(), "sound", p.sound);
	if (replaced)
		cJSON_AddNumberToObject(record.get(), "replaces", replaced->fireTime);
	return record;
}

Step cancelledAllStep()
{
	Step record(cJSON_CreateObject(), cJSON_Delete);
	cJSON_AddTrueToObject(record.get(), "cancelledAll");
	return record;
}

struct Store
{
	std::mutex lock;
	// The file and its journal as last read, in fire order; valid for `path` while they are unchanged on disk.
	std::string path;
	std::deque<Pending> entries;
	// What `entries` take in the file (fileBytes).
	size_t bytes = 0;
	// Heard, their steps waiting for the game's saves: out of `entries`, still in the file (also
	// after a save failed: the next start hears it again).
	detail::AfterSaves<Pending> awaited{true, [this](const Pending& heard) { writeHeard(heard); }, [this](const Pending& heard) { saveFailed(heard); }};
	bool wasLoaded = false;
	std::unique_ptr<JournaledFile> file;
	// Why the folder's lock was not this process's at the last load, as said.
	std::string lockSaid;

	std::vector<LocalNotificationsListener*> listeners;
	std::mutex listenerLock;

	static std::string currentPath() { return Folders::statePath() + "/" + detail::kNotificationsFile; }

	std::vector<std::string> readEntries(const cJSON* root)
	{
		std::vector<std::string> faults;
		if (!root)
			return faults;
		const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "notifications");
		if (list && !cJSON_IsArray(list))
			faults.push_back("\"notifications\" is not a list");
		const cJSON* item = nullptr;
		int index = 0;
		cJSON_ArrayForEach(item, (cJSON_IsArray(list) ? list : nullptr))
		{
			++index;
			Pending p;
			const std::string fault = readEntry(item, p);
			if (fault.empty())
			{
				entries.push_back(p);
				bytes += fileBytes(p);
			}
			else
			{
				const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "eventName");
				faults.push_back("notification " + std::to_string(index) + (cJSON_IsString(name) ? " (" + std::string(name->valuestring) + ")" : "") +
					" is not delivered: " + fault);
			}
		}
		std::stable_sort(entries.begin(), entries.end(), &earlier);
		return faults;
	}

	void load()
	{
		// Another folder's file goes first, while the entries are still its own: a version it still
		// owes is written from them, not from this folder's.
		const std::string next = currentPath();
		if (file && file->path() != next)
			file.reset();
		// Another folder's heard ones are not this file's.
		if (path != next)
			awaited.items().clear();
		path = next;
		clear();
		wasLoaded = true;
		if (!file)
			file.reset(new JournaledFile(path, [this]() { return json(); }));
		// Steps since the file was last written, in order; then the heard ones whose steps wait stay out.
		const bool read = file->load([this](const cJSON* root) { return readEntries(root); },
			[this](const cJSON& record) { return apply(record); },
			[this]() {
				auto& heard = awaited.items();
				for (auto it = heard.begin(); it != heard.end();)
				{
					const auto found = find(it->item);
					if (found == entries.end())
					{
						// Gone from the file (another run heard or cancelled it): nothing is left to write.
						it = heard.erase(it);
						continue;
					}
					erase(found);
					++it;
				}
			});
		if (!read)
		{
			// A copy holding the lock is said once, however often its changes are looked at.
			if (file->lockFault().empty())
				lang::Debug::printf("Notifications are not available: %s cannot be read\n", path.c_str());
			else if (file->lockFault() != lockSaid)
				lang::Debug::printf("Notifications are not available: %s\n", file->lockFault().c_str());
			clear();
			awaited.items().clear();
		}
		lockSaid = file->lockFault();
	}

	// One journal step; false for one that cannot be used.
	bool apply(const cJSON& record)
	{
		if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(&record, "cancelledAll")))
		{
			clear();
			return true;
		}
		const cJSON* fire = cJSON_GetObjectItemCaseSensitive(&record, "fireTime");
		if (!cJSON_IsNumber(fire) || !std::isfinite(fire->valuedouble))
			return false;
		for (const char* kind : {"heard", "cancelled"})
		{
			const cJSON* name = cJSON_GetObjectItemCaseSensitive(&record, kind);
			if (!cJSON_IsString(name))
				continue;
			const auto it = find({name->valuestring, fire->valuedouble, "", false});
			if (it != entries.end())
				erase(it);
			return true;
		}
		const cJSON* name = cJSON_GetObjectItemCaseSensitive(&record, "scheduled");
		const cJSON* text = cJSON_GetObjectItemCaseSensitive(&record, "text");
		const cJSON* sound = cJSON_GetObjectItemCaseSensitive(&record, "sound");
		const cJSON* replaces = cJSON_GetObjectItemCaseSensitive(&record, "replaces");
		if (!cJSON_IsString(name) || (text && !cJSON_IsString(text)) || (sound && !cJSON_IsBool(sound)) || (replaces && !cJSON_IsNumber(replaces)))
			return false;
		const Pending p{name->valuestring, fire->valuedouble, text ? text->valuestring : "", cJSON_IsTrue(sound) != 0};
		if (replaces)
		{
			const auto it = find({p.eventName, replaces->valuedouble, "", false});
			if (it != entries.end())
				erase(it);
		}
		if (find(p) == entries.end())
			insert(p);
		return true;
	}

	bool loaded() const { return wasLoaded; }
	bool available() const { return file && !file->unavailable(); }

	// The file is read again only when it changed since this process last read or wrote it. Within
	// a delivery loop, which looked at its start, the path stays what it was.
	void refresh(bool inLoop = false)
	{
		if ((!inLoop && (!loaded() || path != currentPath())) || file->changedOutside())
			load();
	}

	cJSON* json() const
	{
		cJSON* root = cJSON_CreateObject();
		cJSON* list = cJSON_AddArrayToObject(root, "notifications");
		// The heard ones whose steps wait stay in the file until their steps are written.
		std::vector<Pending> all(entries.begin(), entries.end());
		for (const auto& a : awaited.items())
			all.push_back(a.item);
		std::stable_sort(all.begin(), all.end(), &earlier);
		for (const Pending& p : all)
		{
			cJSON* item = cJSON_CreateObject();
			cJSON_AddStringToObject(item, "eventName", p.eventName.c_str());
			cJSON_AddNumberToObject(item, "fireTime", p.fireTime);
			cJSON_AddStringToObject(item, "text", p.text.c_str());
			cJSON_AddBoolToObject(item, "sound", p.sound);
			cJSON_AddItemToArray(list, item);
		}
		return root;
	}

	// What the file written whole takes.
	size_t fileSize() const
	{
		size_t total = kFileFrame + bytes;
		for (const auto& a : awaited.items())
			total += fileBytes(a.item);
		return total;
	}

	void insert(const Pending& p)
	{
		entries.insert(std::upper_bound(entries.begin(), entries.end(), p, &earlier), p);
		bytes += fileBytes(p);
	}

	void erase(std::deque<Pending>::iterator it)
	{
		bytes -= std::min(bytes, fileBytes(*it));
		entries.erase(it);
	}

	void clear()
	{
		entries.clear();
		bytes = 0;
	}

	// An entry is one name at one fire time: the game may schedule the same name again while hearing it.
	std::deque<Pending>::iterator find(const Pending& p)
	{
		const auto range = std::equal_range(entries.begin(), entries.end(), p, &earlier);
		for (auto it = range.first; it != range.second; ++it)
		{
			if (it->eventName == p.eventName)
				return it;
		}
		return entries.end();
	}

	size_t dueCount(double now)
	{
		const Pending key{std::string(), now, std::string(), false};
		return static_cast<size_t>(std::upper_bound(entries.begin(), entries.end(), key, &earlier) - entries.begin());
	}

	// Out of the file once the game heard it and what it saved meanwhile is on disk: a journal line
	// then (in the room kept for it before the game heard it, when that is now), the file written
	// whole later. Until then a run that ends hears it again at its next start.
	void takeOut(const Pending& p, const std::vector<io::WriteTicket>& saves)
	{
		const auto it = find(p);
		if (it == entries.end())
			return;
		erase(it);
		awaited.add(p, saves);
	}

	void saveFailed(const Pending& p) const
	{
		lang::Debug::printf("%s: the game's saves made while it heard \"%s\" failed; it hears it again at its next start\n", path.c_str(), p.eventName.c_str());
	}

	void writeHeard(const Pending& p)
	{
		Step record = heardStep(p);
		if (!file->record(record.get()))
			file->behind(record.get());
	}

	// The waiting steps whose saves are done now; true when one was written.
	bool writeAwaited()
	{
		return awaited.settle();
	}

	// A change the game made: its step in the journal before the call returns, then, while the
	// file is small, the whole file on the writer thread. A large one waits for the poll, so a
	// call costs the same however many are pending. False, with the change taken back by `undo`,
	// when the step could not be written.
	template <class Undo>
	bool keep(const cJSON* step, Undo undo)
	{
		if (!file->record(step))
		{
			undo();
			return false;
		}
		if (fileSize() < kSmallFile)
			file->saveLater();
		return true;
	}

	// The run ends: steps that waited for the game's saves are written once the writer is done.
	~Store()
	{
		if (awaited.empty() || !file || !loaded())
			return;
		io::FileWriter::flush();
		std::lock_guard<std::mutex> guard(lock);
		writeAwaited();
	}
};

Store& store()
{
	static Store s;
	return s;
}

double nowSeconds()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

LocalNotificationsListener::~LocalNotificationsListener()
{
	LocalNotifications::removeListener(this);
}

LocalNotifications::LocalNotifications() :
	m_this(new LocalNotificationsImpl)
{
}

LocalNotifications::~LocalNotifications() {}

// The engine keeps and delivers notifications itself: any Linux system has them, whatever its version number.
bool LocalNotifications::isNotificationSupportAvailable()
{
	return true;
}

bool LocalNotifications::addNotificationAfter(const std::string& eventName, float seconds, const std::string& text)
{
	if (!isNotificationSupportAvailable())
		return false;
	// NaN or infinity has no fire time, and would be written to the file as null.
	if (!std::isfinite(seconds))
		return false;
	AppSettings settings;
	if (settings.isBoolean("notifications") && !settings.getBoolean("notifications"))
		return false;
	const bool sound = settings.getBoolean("notificationsSound");
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	s.refresh();
	if (!s.available())
		return false;
	const Pending p{eventName, asWritten(nowSeconds() + seconds), text, sound};
	const auto old = std::find_if(s.entries.begin(), s.entries.end(), [&](const Pending& e) { return e.eventName == eventName; });
	std::unique_ptr<Pending> replaced(old != s.entries.end() ? new Pending(*old) : nullptr);
	// The file must stay one the next start reads: a schedule that would take it past its bound is refused.
	const size_t size = s.fileSize() - (replaced ? std::min(s.bytes, fileBytes(*replaced)) : 0) + fileBytes(p);
	if (size > io::bounds::stateFile.bytes)
	{
		lang::Debug::printf("Notification \"%.64s\" is not scheduled: %s would be %.1f MiB, more than the %llu MiB a %s may be\n", eventName.c_str(),
			s.path.c_str(), static_cast<double>(size) / (1 << 20), static_cast<unsigned long long>(io::bounds::stateFile.bytes >> 20), io::bounds::stateFile.kind);
		return false;
	}
	if (replaced)
		s.erase(old);
	s.insert(p);
	return s.keep(scheduledStep(p, replaced.get()).get(), [&]() {
		s.erase(s.find(p));
		if (replaced)
			s.insert(*replaced);
	});
}

bool LocalNotifications::removeNotification(const std::string& eventName)
{
	if (!isNotificationSupportAvailable())
		return false;
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	s.refresh();
	if (!s.available())
		return false;
	const auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const Pending& e) { return e.eventName == eventName; });
	if (it == s.entries.end())
		return false;
	const Pending p = *it;
	s.erase(it);
	return s.keep(entryStep("cancelled", p).get(), [&]() { s.insert(p); });
}

void LocalNotifications::removeAllNotifications()
{
	if (!isNotificationSupportAvailable())
		return;
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	s.refresh();
	if (!s.available() || (s.entries.empty() && s.awaited.empty()))
		return;
	// The heard ones whose steps wait go too: the step takes them out of the file.
	std::deque<Pending> entries;
	size_t bytes = 0;
	std::vector<detail::AfterSaves<Pending>::Waiting> awaited;
	entries.swap(s.entries);
	std::swap(bytes, s.bytes);
	awaited.swap(s.awaited.items());
	s.keep(cancelledAllStep().get(), [&]() {
		entries.swap(s.entries);
		std::swap(bytes, s.bytes);
		awaited.swap(s.awaited.items());
	});
}

void LocalNotifications::addListener(LocalNotificationsListener* listener)
{
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.listenerLock);
	if (listener && std::find(s.listeners.begin(), s.listeners.end(), listener) == s.listeners.end())
		s.listeners.push_back(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener)
{
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.listenerLock);
	s.listeners.erase(std::remove(s.listeners.begin(), s.listeners.end(), listener), s.listeners.end());
}

void LocalNotifications::checkForNotifications() {}

std::vector<LocalNotifications::Pending> LocalNotifications::pending()
{
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	s.refresh();
	return std::vector<Pending>(s.entries.begin(), s.entries.end());
}

size_t LocalNotifications::deliverDue(double now, const std::function<void(const std::string&)>& deliver, const std::function<bool()>& listening)
{
	Store& s = store();
	size_t due = 0;
	{
		std::lock_guard<std::mutex> guard(s.lock);
		if (!s.loaded() || s.path != Store::currentPath())
			s.load();
		// The heard ones whose saves reached the disk since: their steps now.
		const bool wrote = !s.awaited.empty() && s.writeAwaited();
		// Nothing due by what this process knows: the poll reads no file. It writes one only when the
		// last turn's tidy found the game's own change still with the writer, a waiting step was
		// written or the journal has grown (read again first, as a turn does), and removes the
		// journal once the version holding its steps is on disk.
		if (s.entries.empty() || s.entries.front().fireTime > now)
		{
			if (s.file->tidyOwed() || wrote || s.file->tidyDue())
			{
				s.refresh();
				s.file->tidy();
			}
			else
				s.file->settle();
			return 0;
		}
		s.refresh();
		due = s.dueCount(now);
	}
	detail::DeliveryBatch batch;
	// Capped at what was due on entry: one scheduled again while it is heard waits for the next turn.
	while (batch.count() < due && batch.more() && (!listening || listening()))
	{
		Pending p;
		{
			std::lock_guard<std::mutex> guard(s.lock);
			s.refresh(true);
			// Cancelled by an earlier delivery of this turn, or heard by another process.
			if (s.entries.empty() || s.entries.front().fireTime > now)
				break;
			p = s.entries.front();
			// Its step is written once the game heard it: without room for that step it is not handed over.
			if (!s.file->reserve(JournaledFile::lineSize(heardStep(p).get())))
				break;
		}
		// Out of the file only once the game heard it, and what it saved meanwhile is on disk: a run
		// ending in between delivers it again at the next start. The frame does not wait for those
		// saves. A delivery that throws counts as heard, or it would come back every turn.
		std::vector<io::WriteTicket> saves;
		std::exception_ptr failure;
		{
			io::WriteCollector collector;
			try
			{
				deliver(p.eventName);
			}
			catch (...)
			{
				failure = std::current_exception();
			}
			saves = collector.tickets();
		}
		{
			std::lock_guard<std::mutex> guard(s.lock);
			s.refresh(true);
			s.takeOut(p, saves);
		}
		if (failure)
			std::rethrow_exception(failure);
		batch.counted();
	}
	std::lock_guard<std::mutex> guard(s.lock);
	s.refresh();
	// Written whole once the due ones are through: while a backlog lasts its progress is in the
	// journal, until that has grown.
	if (s.dueCount(now) == 0 || s.file->tidyDue())
		s.file->tidy();
	return batch.count();
}

size_t LocalNotifications::deliverDue(const std::function<void(const std::string&)>& deliver, const std::function<bool()>& listening)
{
	return deliverDue(nowSeconds(), deliver, listening);
}

bool LocalNotifications::hasListener()
{
	Store& s = store();
	std::lock_guard<std::mutex> guard(s.listenerLock);
	for (LocalNotificationsListener* listener : s.listeners)
	{
		if (listener->isListening())
			return true;
	}
	return false;
}

void LocalNotifications::notifyListeners(const std::string& eventName)
{
	Store& s = store();
	std::vector<LocalNotificationsListener*> listeners;
	{
		std::lock_guard<std::mutex> guard(s.listenerLock);
		listeners = s.listeners;
	}
	for (LocalNotificationsListener* listener : listeners)
	{
		// A listener destroyed by an earlier one's callback is gone from the list.
		{
			std::lock_guard<std::mutex> guard(s.listenerLock);
			if (std::find(s.listeners.begin(), s.listeners.end(), listener) == s.listeners.end())
				continue;
		}
		listener->notificationReceived(eventName);
	}
}
}
