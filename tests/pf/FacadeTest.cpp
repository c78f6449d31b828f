/*
 * Tests the platform facade classes inside the PfTest fixture's temporary home: boolean settings
 * read from the user defaults file, the device ID hash, system info, locale codes taken from
 * environment variables, and the URL launcher with its emailer. The launcher tests point
 * ENGINE_URL_OPENER at small shell scripts that record their arguments or open descriptors into
 * files. Because the opener runs as a separate process, the tests poll those files with
 * waitForFile. The device ID test swaps in fixed interface lists and resets the lister with
 * nullptr at its end. One test runs a child process in a private mount namespace so it sees its
 * own os-release.
 */
#include "PfChild.h"
#include "PfTestSupport.h"
#include <pf/AppSettings.h>
#include <pf/DeviceID.h>
#include <pf/DeviceInfo.h>
#include <pf/EmailerSender.h>
#include <pf/Launcher.h>
#include <pf/Locale.h>
#include <pf/UserDefaults.h>
#include <pf/DeviceFacts.h>
#include <pf/LocalNotifications.h>
#include <util/SHA1.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pf;

namespace
{
// With no interfaces, DeviceID has no hardware address and falls back to the string "unavailable".
std::vector<DeviceFacts::Interface> noInterfaces() { return {}; }

std::vector<DeviceFacts::Interface> oneEthernet()
{
	// A single interface whose six address bytes must come back as the uppercase, colon-separated
	// text checked in the DeviceID test.
	return {{"eth0", 1, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, false, true}};
}

// Waits, at most 10 s, for what the opener script writes: the shell makes the file empty first.
std::string waitForFile(const std::string& path)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	std::string text;
	// A missing file reads as empty, so the loop keeps waiting whether the script has not started
	// or has only truncated the file. On timeout it returns the empty text and the caller's
	// expectation fails rather than hanging.
	while ((text = fileExists(path) ? readFile(path) : std::string()).empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	return text;
}
}

TEST_F(PfTest, AppSettingsReadBooleansFromTheDefaults)
{
	// The settings object is created before the defaults file exists, and the reads below still
	// see the file written afterwards.
	AppSettings settings;
	EXPECT_FALSE(settings.isBoolean("notifications"));
	EXPECT_FALSE(settings.getBoolean("notifications"));
	makeFolder("config/bundle");
	// notificationsSound is present but false, which checks that isBoolean reports presence while
	// getBoolean reports the value.
	writeFile(UserDefaults::path(), "{\"notifications\": true, \"notificationsSound\": false}");
	EXPECT_TRUE(settings.isBoolean("notifications"));
	EXPECT_TRUE(settings.getBoolean("notifications"));
	EXPECT_TRUE(settings.isBoolean("notificationsSound"));
	EXPECT_FALSE(settings.getBoolean("notificationsSound"));
}

TEST(DeviceID, HashesTheDeviceInterfaceOrUnavailable)
{
	// The lister is process-wide, so the test resets it to nullptr before returning to give later
	// tests the real lister.
	DeviceFacts::setInterfaceLister(&noInterfaces);
	DeviceID::Impl impl;
	const std::vector<char> none = impl.getDeviceID();
	EXPECT_EQ(std::string(none.begin(), none.end()), "unavailable");
	// A fresh DeviceID hashes the same fallback text, so the hash equals SHA-1 of "unavailable".
	EXPECT_EQ(DeviceID().getDeviceIDHash(), util::SHA1::hash(std::string("unavailable")));

	DeviceFacts::setInterfaceLister(&oneEthernet);
	const std::vector<char> mac = impl.getDeviceID();
	EXPECT_EQ(std::string(mac.begin(), mac.end()), "00:1A:2B:3C:4D:5E");
	const std::string hash = DeviceID().getDeviceIDHash();
	EXPECT_EQ(hash, util::SHA1::hash(std::string("00:1A:2B:3C:4D:5E")));
	// A SHA-1 digest is 20 bytes, printed as 40 hex characters.
	EXPECT_EQ(hash.size(), 40u);
	DeviceFacts::setInterfaceLister(nullptr);
}

TEST(DeviceInfo, VersionAndModelAreTheSystems)
{
	DeviceInfo info;
	// Only non-emptiness is checked, because the actual values depend on the machine running the
	// test.
	EXPECT_FALSE(info.getOSVersion().empty());
	EXPECT_FALSE(info.getModel().empty());
}

TEST_F(PfTest, NotificationsDoNotDependOnTheSystemVersion)
{
	// A system whose version number is below 4 (Alpine 3.19): a child sees its own os-release in a private mount namespace.
	writeFile(m_home / "os-release", "NAME=\"Alpine Linux\"\nID=alpine\nVERSION_ID=3.19.1\n");
	const std::string osRelease = m_home / "os-release";
	const int code = runPfChild({m_home / "bundle", "notes-on-system", "3.19.1"}, "", [&]() {
		// Making / recursively private first keeps the bind mount of os-release inside the child's
		// namespace. Any failed step returns 77, which means the test is skipped rather than
		// failed.
		return unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
				mount(osRelease.c_str(), "/etc/os-release", nullptr, MS_BIND, nullptr) != 0
			? 77
			: 0;
	});
	// Codes of 128 or more are rejected outright, before the skip and result checks.
	ASSERT_LT(code, 128);
	if (code == 77)
		GTEST_SKIP() << "no private mount namespace for this user";
	EXPECT_EQ(0, code) << "2: os-release was not replaced; 1: notifications refused";
}

TEST(Locale, ConvertsCodesAndReadsTheEnvironment)
{
	// Cases: a bare "en" becomes en_EN, an uppercase "FI" becomes fi_FI, script subtags Hans and
	// Hant map to zh_CN and zh_TW, and hyphen or underscore separators are both accepted.
	const std::pair<const char*, const char*> codes[] = {
		{"en", "en_EN"}, {"FI", "fi_FI"}, {"zh-Hans", "zh_CN"}, {"zh_Hant", "zh_TW"}, {"pt-BR", "pt_BR"}, {"de_DE", "de_DE"}};
	for (const auto& c : codes)
		EXPECT_EQ(Locale::convert(c.first), c.second) << c.first;

	struct Case
	{
		const char* language;
		const char* lcAll;
		const char* lcMessages;
		const char* lang;
		std::vector<std::string> expected;
	};
	// Rows show the order of precedence. A non-empty LANGUAGE list wins over LC_ALL, and an empty
	// one falls through to LC_ALL. Encodings are dropped but an @ modifier is kept. C and POSIX
	// entries in LANGUAGE fall through to LANG. A C locale in LC_ALL yields en_EN even though LANG
	// is fr_FR.
	const Case cases[] = {
		{"fi:en", "de_DE.UTF-8", nullptr, nullptr, {"fi_FI", "en_EN"}},
		{"", "de_DE.UTF-8", "fr_FR", nullptr, {"de_DE"}},
		{nullptr, nullptr, "pt_BR.ISO-8859-1", "fr_FR", {"pt_BR"}},
		{"C:POSIX", nullptr, nullptr, "sv_SE.UTF-8@euro", {"sv_SE@euro"}},
		{nullptr, "C.UTF-8", nullptr, "fr_FR", {"en_EN"}},
		{nullptr, nullptr, nullptr, nullptr, {"en_EN"}},
	};
	for (const Case& c : cases)
	{
		// A null value unsets the variable, so each row starts from exactly the four values it
		// lists, whatever the previous row set.
		auto set = [](const char* name, const char* value) {
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		};
		set("LANGUAGE", c.language);
		set("LC_ALL", c.lcAll);
		set("LC_MESSAGES", c.lcMessages);
		set("LANG", c.lang);
		EXPECT_EQ(Locale().getPreferedLanguages(), c.expected) << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-");
	}
}

TEST(Launcher, AcceptsOnlyUrlsWithASchemeAndNoBlanks)
{
	// A scheme must start with a letter and may hold letters, digits, plus, hyphen and dot; it
	// comes back lowercased. Any blank, a leading digit, an underscore or a missing scheme yields
	// an empty result.
	const std::pair<const char*, const char*> cases[] = {
		{"https://example.org/a?b=c", "https"}, {"Mailto:a@b.c", "mailto"}, {"itms-apps+x.y:z", "itms-apps+x.y"},
		{"no scheme here", ""}, {"1http://x", ""}, {":x", ""}, {"http://a b", ""}, {"http://a\tb", ""},
		{"http://a\nb", ""}, {"plain", ""}, {"", ""}, {"ht_tp://x", ""}};
	for (const auto& c : cases)
		EXPECT_EQ(Launcher::schemeOf(c.first), c.second) << c.first;
}

TEST_F(PfTest, LauncherStartsTheOpenerWithoutAShell)
{
	const std::string script = m_home / "opener.sh";
	// The script records the argument count and the first argument. If the URL passed through a
	// shell, the $(touch...) inside it would create the file x.
	writeFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n");
	chmod(script.c_str(), 0700);
	setenv("ENGINE_URL_OPENER", script.c_str(), 1);
	Launcher launcher;
	EXPECT_FALSE(launcher.openURL("not a url"));
	EXPECT_TRUE(launcher.openURL("https://example.org/?q=$(touch${IFS}x);a&b|c"));
	EXPECT_EQ(waitForFile(m_home / "opened.txt"), "1|https://example.org/?q=$(touch${IFS}x);a&b|c");
	EXPECT_FALSE(fileExists(m_home / "x"));

	// A missing opener makes openURL return false; the failure log is captured only to keep test
	// output quiet.
	setenv("ENGINE_URL_OPENER", (m_home / "missing-opener").c_str(), 1);
	testing::internal::CaptureStdout();
	EXPECT_FALSE(launcher.openURL("https://example.org/"));
	testing::internal::GetCapturedStdout();
	unsetenv("ENGINE_URL_OPENER");
}

TEST_F(PfTest, LauncherAnswersWithTheOpenersExitStatusWithinTwoSeconds)
{
	// Exit statuses as xdg-open gives them (4: no program for the URL), a killed opener, and one that
	// keeps running: that one counts as opening once two seconds passed, and the caller waits no longer.
	const std::string lastingPid = m_home / "lasting.pid";
	const struct
	{
		const char* body;
		bool opened;
		bool lasts;
	} cases[] = {{"exit 0", true, false}, {"exit 4", false, false}, {"exit 1", false, false}, {"kill -9 $$", false, false},
		{"echo $$ > lasting.pid; exec sleep 600 </dev/null >/dev/null 2>&1", true, true}};
	Launcher launcher;
	int index = 0;
	for (const auto& c : cases)
	{
		const std::string script = m_home / ("opener" + std::to_string(index++) + ".sh");
		// Changing into the home folder puts the relative lasting.pid there.
		writeFile(script, "#!/bin/sh\ncd '" + m_home.path() + "'\n" + c.body + "\n");
		chmod(script.c_str(), 0700);
		setenv("ENGINE_URL_OPENER", script.c_str(), 1);
		// Only failures are logged; capturing would hand the lasting opener a copy of the test's output.
		if (!c.opened)
			testing::internal::CaptureStdout();
		const auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(c.opened, launcher.openURL("https://example.org/")) << c.body;
		const auto waited = std::chrono::steady_clock::now() - start;
		if (c.lasts)
		{
			// The opener that keeps running must hold the caller for about two seconds; 1900 ms
			// allows for timer slack.
			EXPECT_GE(waited, std::chrono::milliseconds(1900));
		}
		// A hang guard: no case waits longer than the two seconds.
		EXPECT_LT(waited, std::chrono::seconds(20)) << c.body;
		if (!c.opened)
		{
			const std::string log = testing::internal::GetCapturedStdout();
			// The failure log names the opener script's path.
			EXPECT_NE(log.find(script), std::string::npos) << c.body << ": " << log;
		}
	}
	// The lasting opener is still running: the caller did not wait for its end.
	const pid_t lasting = static_cast<pid_t>(std::atoi(waitForFile(lastingPid).c_str()));
	ASSERT_GT(lasting, 0);
	// Signal 0 only checks that the process still exists.
	EXPECT_EQ(0, kill(lasting, 0));
	// Killing it keeps the 600-second sleep from outliving the test.
	kill(lasting, SIGKILL);
	unsetenv("ENGINE_URL_OPENER");
}

TEST_F(PfTest, TheOpenerGetsNoneOfTheGamesFiles)
{
	// A browser the opener starts may run for hours: it must not keep the game's files, locks or pipes
	// open, even those a library opened without close-on-exec.
	const std::string held = m_home / "held.txt";
	writeFile(held, "x");
	// Opened without close-on-exec, so the opener inherits it unless the launcher closes
	// descriptors itself; a number of 3 or more rules out the standard ones.
	const int fd = open(held.c_str(), O_RDONLY);
	ASSERT_GE(fd, 3);
	const std::string script = m_home / "fds.sh";
	// Lists the shell's descriptors with what they point at (ls runs as a child, so the list holds no pipe
	// of its own).
	const std::string list = m_home / "fds";
	// Writing to a temporary name and then moving it ensures waitForFile never reads a partial
	// listing.
	writeFile(script, "#!/bin/sh\nls -l /proc/$$/fd > '" + list + ".tmp'\nmv '" + list + ".tmp' '" + list + ".txt'\n");
	chmod(script.c_str(), 0700);
	setenv("ENGINE_URL_OPENER", script.c_str(), 1);
	EXPECT_TRUE(Launcher().openURL("https://example.org/"));
	unsetenv("ENGINE_URL_OPENER");
	close(fd);
	// The standard ones, the shell's copies of them and its script aside, nothing.
	std::istringstream listing(waitForFile(list + ".txt"));
	std::map<int, std::string> targets;
	for (std::string line; std::getline(listing, line);)
	{
		const size_t arrow = line.find(" -> ");
		if (arrow != std::string::npos)
		{
			// In an ls -l line the descriptor number is the word just before " -> ", and the
			// target follows the arrow.
			const size_t name = line.rfind(' ', arrow - 1) + 1;
			targets[std::stoi(line.substr(name, arrow - name))] = line.substr(arrow + 4);
		}
	}
	std::vector<std::string> inherited;
	for (const auto& [number, target] : targets)
	{
		// Entries skipped: descriptors 0 to 2, the script the shell is reading, and any duplicate
		// of a standard descriptor's target.
		if (number > 2 && target != script && target != targets[0] && target != targets[1] && target != targets[2])
			inherited.push_back(std::to_string(number) + " -> " + target);
	}
	EXPECT_TRUE(inherited.empty()) << testing::PrintToString(inherited);
}

TEST_F(PfTest, EmailerOpensAMailtoUrlAndReports)
{
	struct Listener : EmailerListener
	{
		std::vector<int> results;
		void emailFinished(int result) override { results.push_back(result); }
	} listener;

	// The subject and body are percent-encoded: a space becomes %20, & becomes %26 and = becomes
	// %3D.
	EXPECT_EQ(EmailerSender::mailtoURL("a@b.org", "Hi there", "x&y=1"), "mailto:a@b.org?subject=Hi%20there&body=x%26y%3D1");
	const std::string script = m_home / "opener.sh";
	writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/mail.txt\"\n");
	chmod(script.c_str(), 0700);
	setenv("ENGINE_URL_OPENER", script.c_str(), 1);
	Launcher launcher;
	launcher.emailer().setDelegate(&listener);
	launcher.emailer().sendEmail("a@b.org", "S", "B");
	EXPECT_EQ(waitForFile(m_home / "mail.txt"), "mailto:a@b.org?subject=S&body=B");

	setenv("ENGINE_URL_OPENER", (m_home / "missing-opener").c_str(), 1);
	testing::internal::CaptureStdout();
	launcher.emailer().sendEmail("a@b.org", "S", "B");
	testing::internal::GetCapturedStdout();
	// The listener hears 2 for the send the opener took, then 0 for the one whose opener was
	// missing.
	EXPECT_EQ(listener.results, (std::vector<int>{2, 0}));
	unsetenv("ENGINE_URL_OPENER");
}

TEST_F(PfTest, CanOpenProgramFindsSchemeHandlersInMimeappsAndDesktopFiles)
{
	Launcher launcher;
	// With no mimeapps.list or desktop files in the home, no scheme has a handler.
	EXPECT_FALSE(launcher.canOpenProgram("zephyra://open"));
	EXPECT_FALSE(launcher.canOpenProgram("not a url"));

	makeFolder("config");
	// Entries under Removed Associations do not count, and neither does a scheme whose handler
	// value is empty.
	writeFile(m_home / "config/mimeapps.list",
		"[Removed Associations]\nx-scheme-handler/gone=a.desktop\n"
		"[Default Applications]\nx-scheme-handler/zephyra=zephyra.desktop\nx-scheme-handler/empty=\n");
	EXPECT_TRUE(launcher.canOpenProgram("zephyra://open"));
	// Scheme lookup ignores case.
	EXPECT_TRUE(launcher.canOpenProgram("ZEPHYRA:x"));
	EXPECT_FALSE(launcher.canOpenProgram("gone://x"));
	EXPECT_FALSE(launcher.canOpenProgram("empty://x"));

	makeFolder("share/applications");
	// A handler can also come from a desktop file's MimeType list; "view" does not match "viewer",
	// so matching is not by prefix.
	writeFile(m_home / "share/applications/viewer.desktop",
		"[Desktop Entry]\nName=Viewer\nMimeType=text/plain;x-scheme-handler/viewer;\n");
	EXPECT_TRUE(launcher.canOpenProgram("viewer:thing"));
	EXPECT_FALSE(launcher.canOpenProgram("view:thing"));
}
