#ifndef PF_LOCALNOTIFICATIONS_H
#define PF_LOCALNOTIFICATIONS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <pf/LocalNotificationsListener.h>
#include <functional>
#include <string>
#include <vector>

namespace pf
{
class LocalNotificationsImpl;

/**
 * Notifications for later, each tagged with an event name. They are kept
 * in Folders::state()/notifications.json (name, fire time, text, sound);
 * the host delivers the due ones every loop turn once the game listens, so
 * ones that fell due while the game was closed arrive at its next start.
 * An entry that cannot be read (no name, a fire time out of range) is left
 * out and named in the log, the file as it was kept as "<name>.bad". A file
 * that is there but cannot be read leaves the notifications unavailable for
 * the run: nothing is delivered or scheduled, and the file is not written.
 * So does a state folder whose lock this process cannot hold
 * (Folders::holdLock), said once: another copy of the game has them.
 *
 * A schedule or cancel is a line appended to the file's journal (one write,
 * no sync) before the call reports it done: a kill right after keeps it, a
 * power cut may lose the last ones. The file itself follows on the writer
 * thread. When the line cannot be written (a full disk), the call reports
 * false and nothing changes.
 */
class LocalNotifications : public lang::Object
{
public:
	LocalNotifications();
	~LocalNotifications() override;

	/**
	 * Schedules the event in `seconds`, replacing one of the same name.
	 * False when the user default "notifications" is false, seconds is not
	 * finite, or the change cannot be written. The sound is on when
	 * "notificationsSound" is true.
	 */
	bool addNotificationAfter(const std::string& eventName, float seconds, const std::string& text);
	/** Cancels the first pending notification of that name; false when none, or when the change cannot be written. */
	bool removeNotification(const std::string& eventName);
	/** Cancels all, heard ones still in the file too; when the change cannot be written nothing changes (the log says why). */
	void removeAllNotifications();

	/** Adds the listener unless it is listed already. */
	void addListener(LocalNotificationsListener* listener);
	/** Nothing: the host delivers. */
	void checkForNotifications();

	/** One pending notification. */
	struct Pending
	{
		std::string eventName;
		/** Seconds since the epoch. */
		double fireTime;
		std::string text;
		bool sound;
	};
	/** The pending notifications in fire order. */
	static std::vector<Pending> pending();

	/**
	 * Hands the notifications due at `now` (seconds since the epoch) to
	 * `deliver`, oldest first, and takes each out of the file only after
	 * `deliver` returned (or threw) and what it gave the file writer
	 * meanwhile (the game's saves, see io::WriteCollector) is on disk. The
	 * call does not wait for those: the step is written by a later call once
	 * they are, or as the service ends, after the writer is flushed; the
	 * notification is not handed over again meanwhile. One whose saves failed
	 * stays in the file for the next start. One is handed over only when room
	 * for that step is kept in the journal; while the disk has none, the due
	 * ones wait for a later call. A run that ends before the step is written
	 * hears that notification again at its next start: at least once, never
	 * lost.
	 * While `listening` (when given) says no, nothing is handed over and the
	 * due ones stay in the file. A long backlog is handed over in part (see
	 * detail::DeliveryBatch) and the rest at the next calls: each delivery
	 * is a line in the file's journal, and the file is written whole once
	 * nothing due is left. The files are only read when something is due
	 * and they changed, and only written when something was delivered or
	 * a heard one's step was written.
	 * Returns how many were delivered.
	 */
	static size_t deliverDue(double now, const std::function<void(const std::string&)>& deliver,
		const std::function<bool()>& listening = std::function<bool()>());
	/** The same at the current time. */
	static size_t deliverDue(const std::function<void(const std::string&)>& deliver,
		const std::function<bool()>& listening = std::function<bool()>());
	/** Whether some listener would hear a notification now (see LocalNotificationsListener::isListening). */
	static bool hasListener();

	static void removeListener(LocalNotificationsListener* listener);
	/** Calls every listener, in the order they were added. */
	static void notifyListeners(const std::string& eventName);
	static bool isNotificationSupportAvailable();

private:
	lang::Ptr<LocalNotificationsImpl> m_this;
};
}

#endif
