// A start of the game for the pf tests, run with exec so that it begins as a game does: nothing of
// the test's own state (the services' memory, the writer, the folder locks) reaches it.
//
//   pf_test_child [--bounded] [--full-disk FOLDER ROOM ro|rw] BUNDLE MODE ARGS...
//
// BUNDLE is the game's folder; the folders of the user are the environment's. --bounded bounds its
// memory and time, for one that reads an odd file (support::boundThisChild); --full-disk puts
// FOLDER on a disk with ROOM bytes left, or a read-only one (support::FullDisk). The exit code is the
// mode's result (93 for an exception, named on stdout; 64 for bad arguments). Like a game that is
// killed, it ends without flushing the writer or running the services' ends, unless the mode says.
#include <support/OddFiles.h>
#include <support/SyncRecorder.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <pf/Alert.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/DeviceInfo.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <pf/UserDefaults.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pf;

namespace
{
typedef std::vector<std::string> Args;

double now()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool fileExists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A line written with one write() survives a SIGKILL of the writer.
void logLine(int fd, const std::string& line)
{
	const std::string text = line + "\n";
	if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
		_exit(92);
}

std::vector<std::string> pendingNames()
{
	std::vector<std::string> out;
	for (const LocalNotifications::Pending& p : LocalNotifications::pending())
		out.push_back(p.eventName);
	return out;
}

std::vector<std::string> takeDue(double at)
{
	std::vector<std::string> heard;
	LocalNotifications::deliverDue(at, [&heard](const std::string& name) { heard.push_back(name); });
	return heard;
}

/** The game's side: notes what it heard (purchases by transaction, notifications by name) in a file. */
struct Game : CommerceListener
{
	Commerce* store = nullptr;
	int log = -1;

	void note(const std::string& line) { logLine(log, line); }
	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError) override
	{
		if (id.empty() || status != PAYMENT_COMPLETED)
			return;
		for (const lang::Ptr<CommerceItem>& item : store->getItems())
		{
			const std::string receipt(item->receipt().begin(), item->receipt().end());
			const size_t at = receipt.find("\"transaction\":\"");
			if (item->productId() == id && at != std::string::npos)
				note("P " + receipt.substr(at + 15, receipt.find('"', at + 15) - at - 15));
		}
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

struct Silent : CommerceListener
{
	void paymentFinished(const std::string&, PaymentStatus, Commerce::CommerceError) override {}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

// The products the tests' catalogues sell: the store tests name a third that is not sold.
const char* kIds[] = {"pack", "coins", "gone"};

// ---- Notifications ------------------------------------------------------------------------------

/** Hears the due ones and ends inside the first, as a kill while the game hears it. */
int deliverDies(const Args&)
{
	LocalNotifications::deliverDue([](const std::string&) { _exit(0); });
	return 1;
}

/** 0 when the pending ones are exactly ARGS, in order. */
int pendingIs(const Args& args)
{
	return pendingNames() == args ? 0 : 1;
}

/** 0 when NAME is pending (a start now would hear it). */
int pendingHas(const Args& args)
{
	const auto left = pendingNames();
	return args.size() == 1 && std::find(left.begin(), left.end(), args[0]) != left.end() ? 0 : 1;
}

/**
 * FILE 0|1: hears one while its own change is at the disk; then, unless 1 (the run ends at once),
 * polls on until the journal is gone. Ends as a game does: the writer first, then the services.
 */
int hearWhileHeld(const Args& args)
{
	if (args.size() != 2)
		return 64;
	const std::string& file = args[0];
	const bool exitsAtOnce = args[1] == "1";
	LocalNotifications n;
	bool ok = n.addNotificationAfter("missed", -2, "");
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		ok = ok && n.addNotificationAfter("later", 20, "") && disk.waitForSyncs(1);
		ok = ok && takeDue(now()) == std::vector<std::string>{"missed"};
	}
	if (!exitsAtOnce)
	{
		// A poll hands the file over; a poll once it is on disk removes the journal.
		for (int poll = 0; poll < 2; ++poll)
		{
			io::FileWriter::flush();
			ok = ok && takeDue(now()).empty();
		}
		ok = ok && !fileExists(file + ".journal");
	}
	io::FileWriter::flush();
	std::exit(ok ? 0 : 1);
}

/** Hears "bonus" while saving, and ends at once with that save still at the disk. */
int hearSaving(const Args&)
{
	LocalNotifications n;
	bool ok = n.addNotificationAfter("bonus", -1, "");
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		ok = ok && LocalNotifications::deliverDue([](const std::string&) { UserDefaults::setNumber("coins", UserDefaults::getNumber("coins") + 1); }) == 1 &&
			disk.waitForSyncs(1);
	}
	std::exit(ok ? 0 : 1);
}

/** VERSION: the system's version is VERSION, and notifications work all the same. */
int notesOnSystem(const Args& args)
{
	if (args.size() != 1 || DeviceInfo().getOSVersion() != args[0])
		return 2;
	LocalNotifications notifications;
	const bool scheduled = notifications.addNotificationAfter("later", 60, "text") && LocalNotifications::pending().size() == 1;
	return LocalNotifications::isNotificationSupportAvailable() && scheduled && notifications.removeNotification("later") ? 0 : 1;
}

// The game at work on what it heard, before its effect is kept: a kill lands there too.
void gameWork()
{
	const double until = seconds() + 100e-6;
	while (seconds() < until)
	{
	}
}

/**
 * LOG [FD]: hears the due ones, noting "S" and each one heard in LOG ("D <name>;"). With FD, "S"
 * and "E" go there around it (for the test that kills it); without, it ends as a game does, its
 * writes on disk. A kill may cut a write where it crosses a page of the file: a line of LOG without
 * its ";" was cut so, and the "S" of the next run starts on a line of its own.
 */
int hearDue(const Args& args)
{
	if (args.empty() || args.size() > 2)
		return 64;
	const int marks = args.size() == 2 ? std::atoi(args[1].c_str()) : -1;
	if (marks >= 0)
		logLine(marks, "S");
	const int log = open(args[0].c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
	logLine(log, "\nS");
	LocalNotifications::deliverDue([log](const std::string& name) {
		gameWork();
		logLine(log, "D " + name + ";");
	});
	close(log);
	if (marks >= 0)
		logLine(marks, "E");
	else
		io::FileWriter::flush();
	return 0;
}

// ---- Store --------------------------------------------------------------------------------------

/** Buys twice and ends before any poll: 2 when refused, 3 when buying synced a file. */
int buyUnsynced(const Args&)
{
	Silent listener;
	Commerce store(3, kIds, &listener);
	io::FileWriter::flush();
	const size_t before = support::synced().size();
	const bool bought = store.buyItemId("coins", &listener) && store.buyItemId("pack", &listener);
	return !bought ? 2 : support::synced().size() != before ? 3 : 0;
}

/**
 * ack|noack|unkept: buys coins. ack: the game keeps them, and the run ends once the store has its
 * answer; noack: it ends inside the listener; unkept: the game does not keep them, and the run
 * ends as a game does.
 */
int buyDies(const Args& args)
{
	struct Dying : CommerceListener
	{
		std::string mode;
		bool heard = false;
		void paymentFinished(const std::string&, PaymentStatus, Commerce::CommerceError) override {}
		bool transactionHeard(const std::string& id, PaymentStatus, const std::string& transaction) override
		{
			if (id != "coins" || transaction.empty())
				_exit(3);
			if (mode == "noack")
				_exit(0);
			heard = true;
			return mode == "ack";
		}
		void initFinished(PaymentProviderStatus) override {}
		void getPurchaseHistoryFinished(const std::string&) override {}
	} dying;
	dying.mode = args.size() == 1 ? args[0] : "";
	{
		Commerce store(3, kIds, &dying);
		store.listAvailableItems(&dying);
		store.buyItemId("coins", &dying);
		store.checkForCallback();
		if (dying.heard && dying.mode == "ack")
			_exit(0);
	}
	return dying.heard && dying.mode == "unkept" ? 0 : 2;
}

/** HEARD POLLS: the product list, then POLLS frames of answers and due notifications, noted in HEARD. */
int play(const Args& args)
{
	if (args.size() != 2)
		return 64;
	Game game;
	game.log = open(args[0].c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
	Commerce store(2, kIds, &game);
	game.store = &store;
	store.listAvailableItems(&game);
	const int polls = std::atoi(args[1].c_str());
	for (int i = 0; i < polls; ++i)
	{
		store.checkForCallback();
		LocalNotifications::deliverDue(1e9, [&](const std::string& name) { game.note("N " + name); });
	}
	return 0;
}

/** A store without its ledger: disabled, refusing, and answering the rest as unavailable. */
int storeUnavailable(const Args&)
{
	Game game;
	game.log = open("/dev/null", O_WRONLY);
	Commerce s(2, kIds, &game);
	game.store = &s;
	if (s.isEnabled())
		return 1;
	if (s.buyItemId("pack", &game))
		return 2;
	s.listAvailableItems(&game);
	s.restoreItems(&game);
	s.checkForCallback();
	return 0;
}

int storeRefuses(const Args&)
{
	Game game;
	game.log = open("/dev/null", O_WRONLY);
	Commerce s(2, kIds, &game);
	game.store = &s;
	return s.isEnabled() ? 1 : s.buyItemId("pack", &game) ? 2 : 0;
}

int storeEmpty(const Args&)
{
	Game game;
	game.log = open("/dev/null", O_WRONLY);
	Commerce s(2, kIds, &game);
	game.store = &s;
	s.listAvailableItems(&game);
	s.checkForCallback();
	return s.getItems().empty() ? 0 : 2;
}

int notesUnavailable(const Args&)
{
	LocalNotifications n;
	int heard = 0;
	LocalNotifications::deliverDue(1e9, [&](const std::string&) { ++heard; });
	return heard > 0 ? 3 : n.addNotificationAfter("new", 10, "") ? 4 : 0;
}

int notesRefuse(const Args&)
{
	LocalNotifications n;
	return n.addNotificationAfter("new", 10, "") ? 4 : 0;
}

int earlierNotes(const Args&)
{
	Folders::takeEarlierState();
	LocalNotifications n;
	return n.addNotificationAfter("new", 10, "") ? 4 : 0;
}

// A setting changed in this run holds for the run, and is not saved.
int defaultsUnsaved(const Args&)
{
	return UserDefaults::setBoolean("sound", false) ? 5 : UserDefaults::getBoolean("sound") ? 6 : 0;
}

/** Says how many notifications are pending, then hears the purchases left pending until polls bring no more, and says how many. */
int backlog(const Args&)
{
	std::printf("notifications %zu\n", LocalNotifications::pending().size());
	struct Counter : Silent
	{
		size_t heard = 0;
		void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError) override { heard += !id.empty() && status == PAYMENT_COMPLETED; }
	} game;
	Commerce store(2, kIds, &game);
	store.listAvailableItems(&game);
	for (int idle = 0; idle < 3;)
	{
		const size_t before = game.heard;
		store.checkForCallback();
		idle = game.heard == before ? idle + 1 : 0;
	}
	std::printf("purchases %zu\n", game.heard);
	return 0;
}

// ---- Folders ------------------------------------------------------------------------------------

/** [FD]: takes the state of earlier versions; with FD, says "S" there first. */
int takeEarlier(const Args& args)
{
	if (args.size() == 1 && write(std::atoi(args[0].c_str()), "S", 1) != 1)
		return 90;
	Folders::takeEarlierState();
	return 0;
}

/** FOLDER: locks it for this copy, giving up when asked whether to go on waiting. */
int lockCopy(const Args& args)
{
	if (args.size() != 1)
		return 64;
	return Folders::lockForThisCopy(args[0], [](const std::string& lock) {
		std::printf("asked about %s\n", lock.c_str());
		return false;
	}) ? 0 : 1;
}

/** FOLDER PIDTEXT FD: holds this copy's locks until killed; with PIDTEXT it is written into the lock files. */
int hold(const Args& args)
{
	if (args.size() != 3)
		return 64;
	if (!Folders::lockForThisCopy(args[0]))
		return 1;
	if (!args[1].empty())
	{
		for (const std::string& folder : {Folders::statePath(), Folders::configPath(), args[0]})
		{
			const int fd = open((folder + "/.lock").c_str(), O_WRONLY | O_TRUNC);
			if (fd < 0 || write(fd, args[1].data(), args[1].size()) != static_cast<ssize_t>(args[1].size()))
				return 3;
			close(fd);
		}
	}
	if (write(std::atoi(args[2].c_str()), "R", 1) != 1)
		return 2;
	for (;;)
		pause();
}

int userFolder(const Args&)
{
	std::printf("user folder %s\n", Folders::user().c_str());
	return 0;
}
}

int main(int argc, char** argv)
{
	// Never outlives the test that runs it.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	bool bounded = false;
	std::unique_ptr<support::FullDisk> disk;
	for (;;)
	{
		if (argc >= 2 && std::string(argv[1]) == "--bounded")
		{
			bounded = true;
			--argc;
			++argv;
		}
		else if (argc >= 5 && std::string(argv[1]) == "--full-disk")
		{
			disk.reset(new support::FullDisk(argv[2], std::atol(argv[3]), std::string(argv[4]) == "ro"));
			argc -= 4;
			argv += 4;
		}
		else
			break;
	}
	static const std::map<std::string, std::function<int(const Args&)>> modes = {{"deliver-dies", deliverDies}, {"pending-is", pendingIs},
		{"pending-has", pendingHas}, {"hear-while-held", hearWhileHeld}, {"hear-saving", hearSaving}, {"notes-on-system", notesOnSystem},
		{"hear-due", hearDue}, {"buy-unsynced", buyUnsynced}, {"buy-dies", buyDies}, {"play", play}, {"store-unavailable", storeUnavailable},
		{"store-refuses", storeRefuses}, {"store-empty", storeEmpty}, {"notes-unavailable", notesUnavailable}, {"notes-refuse", notesRefuse},
		{"earlier-notes", earlierNotes}, {"defaults-unsaved", defaultsUnsaved}, {"take-earlier", takeEarlier}, {"lock-copy", lockCopy},
		{"hold", hold}, {"user-folder", userFolder}, {"backlog", backlog}};
	const auto mode = argc >= 3 ? modes.find(argv[2]) : modes.end();
	if (mode == modes.end())
	{
		std::fprintf(stderr, "usage: %s BUNDLE MODE ARGS... (unknown mode %s)\n", argv[0], argc >= 3 ? argv[2] : "(none)");
		return 64;
	}
	io::detail::setBundlePath(argv[1]);
	// A start of the game here has no one to answer its alerts.
	Alert::setPresenter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
	// A reader that takes endless bytes or waits for ever fails at once instead.
	if (bounded)
		support::boundThisChild();
	int code = 0;
	try
	{
		code = mode->second(Args(argv + 3, argv + argc));
	}
	catch (const std::exception& e)
	{
		std::printf("%s\n", e.what());
		code = 93;
	}
	std::fflush(stdout);
	_exit(code);
}
