// The engine on Linux: runs the game headless for a number of frames, or in a window.
#include "HostServices.h"
#include "OperationReference.h"
#include <gr/gl/EGLHeadlessView.h>
#include <gr/gl/GL_createContext.h>
#include <framework/linux/LinuxHost.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <pf/WebKit.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <lang/Exception.h>
#include <lang/Debug.h>
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <iterator>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const char* const USAGE =
	"usage: engine [--window] [--data DIR] [--user DIR] [--frames N] [--capture FILE [--capture-every K]]\n"
	"              [--size WxH] [--url URL]\n"
	"       engine --list-operations\n"
	"  --window           opens a window (default: headless)\n"
	"  --data DIR         the game's folder, holding data_iphone/; its name is the game's name\n"
	"                     (default: demo beside the executable, here %s)\n"
	"  --user DIR         documents folder for save files\n"
	"                     (default: $XDG_DATA_HOME/GAME, else ~/.local/share/GAME, GAME being the\n"
	"                     game's name; here %s)\n"
	"  --frames N         frames to run (default 60; in a window 0: until closed)\n"
	"  --capture FILE     writes the last frame as an image file (in a window with --frames)\n"
	"  --capture-every K  writes every K-th frame instead, numbered: FILE-00001.EXT is frame K\n"
	"  --size WxH         surface size (default 960x640; in a window, the size it had when last\n"
	"                     resized)\n"
	"  --url URL          starts the game with this URL\n"
	"  --list-operations  prints the reference of the script operations and callbacks (Markdown)\n"
	"  --help, -h         prints this text\n";

std::string defaultData()
{
	return io::detail::executableFolder() + "/demo";
}

/** The default user folder of the game in dataRoot as it would be, without making it. */
std::string defaultUser(const std::string& dataRoot)
{
	io::detail::setBundlePath(dataRoot);
	try
	{
		return pf::Folders::userPath();
	}
	catch (const lang::Exception& e)
	{
		return "none: " + e.getMessage().format();
	}
}

void printUsage(FILE* out, const std::string& dataRoot = defaultData())
{
	std::fprintf(out, USAGE, defaultData().c_str(), defaultUser(dataRoot).c_str());
}

// The processes forked while a StoppableForks lives send their pid here (0 ends its watch).
int s_forkedPids[2] = {-1, -1};
std::atomic<bool> s_watchingForks(false);
pid_t s_watchingProcess = 0;

void onForked()
{
	if (!s_watchingForks.load())
		return;
	// The box must not outlive this copy, however it ends.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() != s_watchingProcess)
		_exit(1);
	const pid_t self = getpid();
	if (write(s_forkedPids[1], &self, sizeof self) != static_cast<ssize_t>(sizeof self))
		_exit(1);
}

/**
 * While it lives, SIGINT and SIGTERM (held by the caller, the lock's wait) end the processes
 * forked meanwhile, and are left pending for the caller to take. SDL shows its message box from a
 * forked child and waits for it; both hold those signals, so neither would end on a log-out's
 * SIGTERM until the box was answered.
 */
class StoppableForks
{
public:
	StoppableForks()
	{
		static const bool registered = pthread_atfork(nullptr, nullptr, &onForked) == 0;
		sigset_t stops;
		sigemptyset(&stops);
		sigaddset(&stops, SIGINT);
		sigaddset(&stops, SIGTERM);
		m_signals = signalfd(-1, &stops, SFD_CLOEXEC);
		if (!registered || m_signals < 0 || pipe2(s_forkedPids, O_CLOEXEC) != 0)
		{
			lang::Debug::printf("SIGINT and SIGTERM cannot end this copy while it shows that the game is running (%s)\n", std::strerror(errno));
			return;
		}
		s_watchingProcess = getpid();
		s_watchingForks = true;
		m_watcher = std::thread(&StoppableForks::watch, this);
		// SDL forks at once: a thread still starting may hold the allocator's lock then, and under
		// an allocator that does not take its locks across a fork the box's child waits on it for ever.
		std::unique_lock<std::mutex> guard(m_lock);
		m_started.wait(guard, [this] { return m_watching; });
	}

	~StoppableForks()
	{
		s_watchingForks = false;
		if (m_watcher.joinable())
		{
			const pid_t end = 0;
			if (write(s_forkedPids[1], &end, sizeof end) == static_cast<ssize_t>(sizeof end))
				m_watcher.join();
			else
				m_watcher.detach();
		}
		for (int& fd : s_forkedPids)
		{
			if (fd >= 0)
				close(fd);
			fd = -1;
		}
		if (m_signals >= 0)
			close(m_signals);
	}

	StoppableForks(const StoppableForks&) = delete;
	StoppableForks& operator=(const StoppableForks&) = delete;

	/** A signal came: the forked processes were ended, and the signal waits for the caller. */
	bool stopped() const { return m_stopped.load(); }

private:
	int m_signals = -1;
	std::thread m_watcher;
	std::atomic<bool> m_stopped{false};
	std::mutex m_lock;
	std::condition_variable m_started;
	bool m_watching = false;

	void watch()
	{
		std::vector<pid_t> forked;
		forked.reserve(16);
		{
			std::lock_guard<std::mutex> guard(m_lock);
			m_watching = true;
		}
		m_started.notify_one();
		for (;;)
		{
			// The signal is looked at, not read: it stays pending for the caller's wait.
			pollfd fds[2] = {{s_forkedPids[0], POLLIN, 0}, {m_signals, POLLIN, 0}};
			if (poll(fds, m_stopped ? 1 : 2, -1) < 0)
			{
				if (errno == EINTR)
					continue;
				return;
			}
			if (fds[0].revents != 0)
			{
				pid_t pid = 0;
				if (read(s_forkedPids[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid) || pid == 0)
					return;
				forked.push_back(pid);
			}
			if (!m_stopped && (fds[1].revents & POLLIN) != 0)
				m_stopped = true;
			if (m_stopped)
			{
				for (pid_t pid : forked)
					kill(pid, SIGKILL);
				forked.clear();
			}
		}
	}
};

/**
 * A windowed copy started while another copy of the game runs: a window tells the player, who may
 * have started it from a desktop menu and would otherwise see nothing, and this copy ends. SIGINT
 * or SIGTERM meanwhile ends the window and leaves this copy waiting, which the signal then ends.
 */
bool otherCopyRunning(const std::string& lockFile)
{
	(void)lockFile;
	const std::string game = pf::Folders::name();
	const std::string title = game + " is already running";
	// The running copy's window, named by the game (LinuxHost), comes forward behind the box, and
	// has the focus once the box is answered. The lock's path is no news to a player.
	const bool found = framework::LinuxGLView::bringForward(game);
	const std::string message = found ? game + " is already running: its window has been brought forward."
									  : "Another copy of " + game + " is running. Close it before starting the game again.";
	StoppableForks stoppable;
	const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(), nullptr) == 0;
	if (stoppable.stopped())
		return true;
	if (!shown)
		std::printf("Could not show that the game is already running: %s\n", SDL_GetError());
	framework::LinuxGLView::bringForward(game);
	return false;
}

int usage(const char* problem)
{
	std::fprintf(stderr, "engine: %s\n", problem);
	printUsage(stderr);
	return 2;
}

/** The reference of the operations, from a game made on a headless context for the purpose. */
int listOperations()
{
	try
	{
		lang::Ptr<gr::gl::EGLHeadlessView> view = new gr::gl::EGLHeadlessView(2, 64, 64);
		lang::Ptr<gr::Context> context = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_PORTRAIT,
			&gr::gl::EGLHeadlessView::presentCurrent);
		// The game's log lines of its making go to stderr: stdout holds the reference alone.
		std::fflush(stdout);
		const int out = ::dup(STDOUT_FILENO);
		::dup2(STDERR_FILENO, STDOUT_FILENO);
		std::string text;
		try
		{
			text = scriptOperationReference(context);
		}
		catch (...)
		{
			std::fflush(stdout);
			::dup2(out, STDOUT_FILENO);
			::close(out);
			throw;
		}
		std::fflush(stdout);
		::dup2(out, STDOUT_FILENO);
		::close(out);
		std::fwrite(text.data(), 1, text.size(), stdout);
		return 0;
	}
	catch (lang::Exception& e)
	{
		std::fprintf(stderr, "engine: %s\n", e.getMessage().format().c_str());
		return 1;
	}
}

bool parseInt(const char* text, int& value, int minimum)
{
	char* end = nullptr;
	const long v = std::strtol(text, &end, 10);
	if (end == text || *end != 0 || v < minimum || v > INT_MAX)
		return false;
	value = static_cast<int>(v);
	return true;
}

bool isFolder(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path)
{
	try
	{
		io::makeFolders(path, 0755);
		return true;
	}
	catch (const lang::Exception&)
	{
		return false;
	}
}

void onSignal(int)
{
	framework::LinuxHost::requestStop();
}
}

int main(int argc, char** argv)
{
	// Each log line reaches a file or a pipe as it is written, not when the game ends.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	framework::LinuxHost::Options options;
	options.dataRoot = defaultData();
	int frames = -1;
	for (int i = 1; i < argc; ++i)
	{
		const std::string arg = argv[i];
		if (arg == "--help" || arg == "-h")
		{
			printUsage(stdout, options.dataRoot);
			return 0;
		}
		if (arg == "--list-operations")
			return argc == 2 ? listOperations() : usage("--list-operations takes no other option");
		if (arg == "--window")
		{
			options.window = true;
			continue;
		}
		static const char* const withValue[] = {"--data", "--user", "--frames", "--capture", "--capture-every", "--url", "--size"};
		if (std::find(std::begin(withValue), std::end(withValue), arg) == std::end(withValue))
			return usage(("unknown option " + arg).c_str());
		if (i + 1 >= argc)
			return usage(("missing value for " + arg).c_str());
		const char* value = argv[++i];
		if (arg == "--data")
			options.dataRoot = value;
		else if (arg == "--user")
			options.userRoot = value;
		else if (arg == "--frames")
		{
			if (!parseInt(value, frames, 0))
				return usage((std::string("bad frame count: ") + value).c_str());
		}
		else if (arg == "--capture")
			options.captureFile = value;
		else if (arg == "--capture-every")
		{
			if (!parseInt(value, options.captureEvery, 1))
				return usage((std::string("bad capture interval: ") + value).c_str());
		}
		else if (arg == "--url")
			options.url = value;
		else if (arg == "--size")
		{
			const char* x = std::strchr(value, 'x');
			std::string w(value, x ? static_cast<size_t>(x - value) : std::strlen(value));
			if (!x || !parseInt(w.c_str(), options.width, 1) || !parseInt(x + 1, options.height, 1))
				return usage((std::string("bad size: ") + value).c_str());
			options.sizeGiven = true;
		}
		else
			return usage(("unknown option " + arg).c_str());
	}
	if (frames < 0)
		frames = options.window ? 0 : 60;
	if (options.window && !options.captureFile.empty() && frames == 0)
		return usage("--capture in a window needs --frames");
	if (options.captureEvery > 0 && options.captureFile.empty())
		return usage("--capture-every needs --capture");
	if (!isFolder(options.dataRoot + "/data_iphone"))
		return usage(("no data_iphone/ in " + options.dataRoot).c_str());

	struct sigaction action;
	std::memset(&action, 0, sizeof(action));
	action.sa_handler = &onSignal;
	sigaction(SIGINT, &action, nullptr);
	sigaction(SIGTERM, &action, nullptr);
	// Tools and tests that stop the engine by a signal wait for this line.
	std::printf("engine: SIGINT and SIGTERM end the game from here on\n");
	std::fflush(stdout);

	int exitCode = 0;
	try
	{
		// The game's name, under which its files are kept, is its folder's.
		io::detail::setBundlePath(options.dataRoot);
		// A game identifier that cannot be used ends the start before anything is kept under another name.
		pf::Folders::id();
		const bool ownUserFolder = options.userRoot.empty();
		if (!ownUserFolder && !makeFolders(options.userRoot))
			return usage(("cannot make the user folder " + options.userRoot).c_str());
		// One copy at a time on these folders, and on those the game kept under its folder's name
		// before it declared an identifier; SIGINT or SIGTERM while waiting ends the run. Headless a
		// copy waits for the other; in a window it says the game is running and ends.
		bool declined = false;
		const pf::Folders::WhileHeld whileHeld = [&declined](const std::string& lockFile) {
			declined = !otherCopyRunning(lockFile);
			return !declined;
		};
		const pf::Folders::WhileHeld onHeld = options.window ? whileHeld : pf::Folders::WhileHeld();
		if (!pf::Folders::lockForThisCopy(options.userRoot, onHeld))
			return declined ? 1 : 0;
		// The default user folder may be taken from what the game kept before: only by the copy
		// that holds the game's other folders, so a second copy never takes it too.
		if (ownUserFolder)
		{
			options.userRoot = pf::Folders::user();
			if (!pf::Folders::lockForThisCopy(options.userRoot, onHeld))
				return declined ? 1 : 0;
		}
		pf::Folders::takeEarlierState();
		if (options.window)
		{
			options.title = pf::Folders::name();
			// Settings that cannot be made leave the window unremembered, not the game unplayed.
			try
			{
				options.windowStateFile = pf::Folders::config() + "/window.json";
			}
			catch (const lang::Exception& e)
			{
				lang::Debug::printf("The window's size is not kept: %s\n", e.getMessage().format().c_str());
			}
		}
		// Web views need a display; without one the scripts get no WebView table.
		pf::webkit::install();
		addPlatformServices(options);
		framework::LinuxHost host(options);
		host.setNotificationHandler(&pf::LocalNotifications::notifyListeners, &pf::LocalNotifications::hasListener);
		exitCode = host.run(frames);
	}
	catch (lang::Exception& e)
	{
		std::printf("Exception from game: %s\n", e.getMessage().format().c_str());
		return 1;
	}
	catch (...)
	{
		std::printf("Unknown exception from game!\n");
		return 1;
	}
	if (options.captureEvery > 0)
		std::printf("Captured one frame in %d to %s and on\n", options.captureEvery,
			framework::LinuxHost::numberedCapture(options.captureFile, 1).c_str());
	else if (!options.captureFile.empty())
		std::printf("Captured the last frame to %s\n", options.captureFile.c_str());
	return exitCode;
}
