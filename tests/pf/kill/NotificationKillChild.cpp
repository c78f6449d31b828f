// A game that schedules or cancels a notification and is killed the moment the call returned,
// while the whole file it gave the writer still waits for the disk.
//
//   pf_notification_kill_child HOME schedule|cancel|cancelAll NAME FD
//
// Writes '1' to FD once the call returned true and that file is at the disk (syncs held), '0'
// otherwise, then waits to be killed.
#include <support/SyncRecorder.h>
#include <io/detail/paths.h>
#include <pf/LocalNotifications.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
	if (argc != 5)
		return 2;
	// Never outlives the test that runs it.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	const std::string mode = argv[2];
	const int answer = std::atoi(argv[4]);
	io::detail::setBundlePath(std::string(argv[1]) + "/bundle");
	support::HeldFileSyncs disk;
	pf::LocalNotifications notes;
	bool ok = false;
	if (mode == "schedule")
		ok = notes.addNotificationAfter(argv[3], 3600, "later");
	else if (mode == "cancel")
		ok = notes.removeNotification(argv[3]);
	else if (mode == "cancelAll")
	{
		notes.removeAllNotifications();
		ok = true;
	}
	// The change's whole file is being synced, not yet in place.
	ok = ok && disk.waitForSyncs(1);
	const char said = ok ? '1' : '0';
	if (write(answer, &said, 1) != 1)
		return 3;
	for (;;)
		pause();
}
