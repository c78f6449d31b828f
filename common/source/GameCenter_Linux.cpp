/*
 * Provides leaderboards and achievements from local files: the bundle's catalogue says which
 * boards and achievements exist, with preset rival scores and an optional forced sign-in error,
 * and a per-player state file keeps the best scores and achievement progress. Every request first
 * checks sign-in, then queues a closure; runCompletions runs the queue in order, including
 * closures queued while it runs, so sign-in success and its follow-up land in the same pass. A
 * score or progress is saved only when it improves, through a writer that saves later. Dialogs go
 * through an optional hook, else the host's alert.
 */
#include "GameCenter.h"
#include "GameApp.h"
#include "GameLua.h"
#include <framework/OSInterface.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <pf/Alert.h>
#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <pf/detail/StateFiles.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const CATALOGUE = "gamecenter-catalogue.json";
const char* const STATE = pf::detail::kLeaderboardFile;

// Error codes as the platform service numbers them.
enum { ERROR_CANCELLED = 2, ERROR_INVALID_PARAMETER = 5, ERROR_NOT_AUTHENTICATED = 6, ERROR_USER_DENIED = 7, ERROR_NOT_SUPPORTED = 16 };

// Empty until setAlertFunction is given one; alert then uses the host's dialog.
GameCenter::AlertFunction s_alert;

std::string catalogueFile()
{
	return io::detail::bundlePath() + "/" + CATALOGUE;
}

std::string errorText(int code)
{
	switch (code)
	{
	case ERROR_CANCELLED: return "The requested operation has been cancelled.";
	case ERROR_NOT_AUTHENTICATED: return "The player is not signed in.";
	case ERROR_USER_DENIED: return "The player has denied the request.";
	case ERROR_NOT_SUPPORTED: return "The leaderboard service is not supported by this game.";
	default:
	{
		char text[96];
		// Codes without their own message are shown by number; 96 bytes holds the text with any
		// int.
		std::snprintf(text, sizeof text, "The leaderboard service could not complete the request (%d).", code);
		return text;
	}
	}
}

std::string loginName()
{
	// The account name first, then USER, then a fixed fallback, so the alias is never empty.
	if (const passwd* pw = getpwuid(getuid()))
		if (pw->pw_name && *pw->pw_name)
			return pw->pw_name;
	const char* user = std::getenv("USER");
	return user && *user ? user : "player";
}

std::string newPlayerID()
{
	std::random_device random;
	// Ten decimal digits after the prefix, so every ID is twelve characters long.
	std::uniform_int_distribution<unsigned long long> digits(1000000000ULL, 9999999999ULL);
	return "G:" + std::to_string(digits(random));
}

/** A score as a 64-bit integer, the fraction dropped, saturating at the ends; NaN gives 0. */
int64_t toScore(double value)
{
	// Only NaN compares unequal to itself.
	if (!(value == value))
		return 0;
	// The literal rounds to 2^63, so any value from 2^63 up saturates; 1e19 gives INT64_MAX.
	if (value >= 9223372036854775807.0)
		return INT64_MAX;
	if (value <= -9223372036854775808.0)
		return INT64_MIN;
	return static_cast<int64_t>(value);
}

/** A score cut to the 32 bits the scripts see, saturating rather than wrapping. */
int toScript(int64_t value)
{
	// 3e9 becomes 2147483647 rather than wrapping to a negative.
	return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}

const char* stringOf(const cJSON* object, const char* key)
{
	const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
	return cJSON_IsString(item) ? item->valuestring : nullptr;
}
}

GameCenter::GameCenter(GameApp* app, GameLua* lua, gr::Context* context) :
	m_app(app),
	m_lua(lua),
	m_context(context),
	m_authError(0),
	m_authenticated(false),
	m_observing(false),
	m_showingLeaderboard(false),
	m_showingAchievements(false),
	m_nextOrder(0)
{
	// Without the catalogue the service stays inert: nothing is loaded and authenticate returns
	// early.
	if (isGameCenterAvailable())
	{
		m_observing = true;
		loadCatalogue();
		loadState();
	}
}

GameCenter::~GameCenter() {}

bool GameCenter::isGameCenterAvailable()
{
	struct stat st;
	// Only a regular file counts; a directory of that name does not.
	return ::stat(catalogueFile().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace
{
// The folder the game's state folder is in, where earlier versions kept the file under other names.
std::string stateBase()
{
	const std::string own = pf::Folders::statePath();
	// One level above the state folder: "a/b/c" gives "a/b". With no slash, rfind gives npos and
	// the whole path is kept.
	return own.substr(0, own.rfind('/'));
}
}

std::string GameCenter::stateFilePath()
{
	return pf::Folders::statePath() + "/" + STATE;
}

std::string GameCenter::legacyStateFilePath()
{
	return stateBase() + "/" + io::detail::appdataName() + "/" + STATE;
}

void GameCenter::setAlertFunction(AlertFunction alert)
{
	s_alert = std::move(alert);
}

void GameCenter::post(std::function<void()> completion)
{
	// Answers are never run here, only from runCompletions, so callers see them on the main thread
	// and in request order.
	m_queue.push_back(std::move(completion));
}

void GameCenter::runCompletions()
{
	while (!m_queue.empty())
	{
		std::function<void()> completion = std::move(m_queue.front());
		m_queue.pop_front();
		completion();
	}
}

void GameCenter::alert(const std::string& title, const std::string& message, std::function<void()> done)
{
	// A hook owns done and decides when to call it.
	if (s_alert)
	{
		s_alert(title, message, std::move(done));
		return;
	}
	// The host's dialog where there is one (it prints the alert otherwise); it returns once answered.
	pf::Alert::show(title, message, {"OK"});
	// Queued rather than called, so done runs from runCompletions; inside a running pass it still
	// runs in that same pass.
	post(std::move(done));
}

void GameCenter::loadCatalogue()
{
	std::string text;
	std::string why;
	const io::ReadStatus status = io::readFile(catalogueFile(), text, &why, io::bounds::catalogue);
	if (status == io::ReadStatus::Unreadable)
		lang::Debug::printf("GameCenter: %s cannot be read (%s); no leaderboards.\n", catalogueFile().c_str(), why.c_str());
	// A missing file is silent; only an unreadable one is logged.
	if (status != io::ReadStatus::Read)
		return;
	cJSON* root = cJSON_Parse(text.c_str());
	if (!cJSON_IsObject(root))
	{
		lang::Debug::printf("GameCenter: %s is not a JSON object; no leaderboards.\n", catalogueFile().c_str());
		cJSON_Delete(root);
		return;
	}
	const cJSON* item;
	cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "leaderboards"))
	{
		const char* id = stringOf(item, "id");
		const char* title = stringOf(item, "title");
		// Entries without an id are skipped; a missing title falls back to the id.
		if (id)
			m_leaderboards.push_back({id, title ? title : id});
	}
	cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "achievements"))
	{
		const char* id = stringOf(item, "id");
		const char* title = stringOf(item, "title");
		const char* achieved = stringOf(item, "achievedDescription");
		if (id)
			m_achievements.push_back({id, title ? title : id, achieved ? achieved : "",
				cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "hidden")) != 0});
	}
	// Preset scores of other players, ranked before any later post of the same value.
	int64_t order = 0;
	cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "scores"))
	{
		const char* board = stringOf(item, "leaderboard");
		const char* player = stringOf(item, "playerID");
		const char* alias = stringOf(item, "alias");
		const cJSON* value = cJSON_GetObjectItemCaseSensitive(item, "value");
		// Presets need a board, a player and a finite number; they take orders 0, 1, 2… in file
		// order.
		if (board && player && cJSON_IsNumber(value) && std::isfinite(value->valuedouble))
			m_presetScores[board].push_back({player, alias ? alias : player, toScore(value->valuedouble), order++});
	}
	const cJSON* authError = cJSON_GetObjectItemCaseSensitive(root, "authError");
	// A nonzero code makes every sign-in fail with it.
	if (cJSON_IsNumber(authError))
		m_authError = authError->valueint;
	// Player posts get orders after every preset, so a preset wins a tie; loadState may raise this
	// further.
	m_nextOrder = order;
	cJSON_Delete(root);
}

void GameCenter::loadState()
{
	const std::string own = stateFilePath();
	std::string path = own;
	pf::StateFile::Found found;
	cJSON* root = pf::StateFile(own).load(cJSON_Object, &found);
	bool earlier = false;
	// Earlier versions kept it under the user folder's name, by default "engine" for every game.
	for (const std::string& candidate : {legacyStateFilePath(), stateBase() + "/" + pf::detail::kSharedFolder + "/" + STATE})
	{
		// The first earlier location is tried only when the own file is missing, and the second
		// only when that one is missing too.
		if (found != pf::StateFile::Found::Missing || candidate == own)
			continue;
		root = pf::StateFile(candidate).load(cJSON_Object, &found);
		path = candidate;
		earlier = found == pf::StateFile::Found::Loaded;
	}
	// Started without what the player earned, the game must not write over it.
	if (found == pf::StateFile::Found::Unreadable && path != own)
		pf::StateFile(own).keepAsItIs("the earlier " + path + " cannot be read");
	const char* player = root ? stringOf(root, "playerID") : nullptr;
	if (player)
	{
		m_playerID = player;
		const cJSON* item;
		cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "scores"))
		{
			const cJSON* value = cJSON_GetObjectItemCaseSensitive(item, "value");
			const cJSON* order = cJSON_GetObjectItemCaseSensitive(item, "order");
			const char* text = stringOf(item, "value");
			if (item->string && (cJSON_IsNumber(value) || text))
			{
				// Kept as text: a double holds no more than 53 bits.
				const int64_t v = text ? std::strtoll(text, nullptr, 10) : toScore(value->valuedouble);
				const int64_t o = cJSON_IsNumber(order) ? toScore(order->valuedouble) : 0;
				m_bestScores[item->string] = {m_playerID, "", v, o};
				// Keeps new posts ordered after every stored one.
				m_nextOrder = std::max(m_nextOrder, o + 1);
			}
		}
		cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "achievements"))
		{
			if (item->string && cJSON_IsNumber(item))
				m_progress[item->string] = item->valuedouble;
		}
	}
	else if (root)
	{
		// Not a state file of this service: kept aside rather than written over.
		earlier = false;
		// A JSON object without a player ID is moved aside, and the player starts fresh.
		pf::StateFile(path).setAside("it names no player");
	}
	cJSON_Delete(root);
	// A first run saves at once, so the new ID stays the same across runs.
	if (m_playerID.empty())
	{
		m_playerID = newPlayerID();
		saveState();
	}
	else if (earlier)
	{
		// A copy in the game's own place; the earlier file stays for whoever else read it.
		lang::Debug::printf("GameCenter: state read from %s, kept from now on in %s.\n", path.c_str(), own.c_str());
		saveState();
	}
	m_alias = loginName();
	// Stored scores carry no alias; each takes the current login name.
	for (auto& best : m_bestScores)
		best.second.alias = m_alias;
}

void GameCenter::saveState()
{
	cJSON* root = cJSON_CreateObject();
	cJSON_AddStringToObject(root, "playerID", m_playerID.c_str());
	cJSON* scores = cJSON_AddObjectToObject(root, "scores");
	for (const auto& best : m_bestScores)
	{
		cJSON* entry = cJSON_AddObjectToObject(scores, best.first.c_str());
		// Written as decimal text so every 64-bit value reads back exactly.
		cJSON_AddStringToObject(entry, "value", std::to_string(best.second.value).c_str());
		cJSON_AddItemToObject(entry, "order", pf::StateFile::integer(best.second.order));
	}
	cJSON* achievements = cJSON_AddObjectToObject(root, "achievements");
	for (const auto& progress : m_progress)
		cJSON_AddNumberToObject(achievements, progress.first.c_str(), progress.second);
	// Scores and achievements come from game frames: the file follows on the writer thread, which
	// logs a failed save and keeps the previous version. The state is read again through it.
	pf::StateFile(stateFilePath()).saveLater(root);
	cJSON_Delete(root);
}

void GameCenter::firstInit()
{
	authenticate(false);
}

void GameCenter::init()
{
	authenticate(true);
}

void GameCenter::authenticate(bool showDialog)
{
	// Once ERROR_NOT_SUPPORTED has turned observing off, only a catalogue still present lets
	// sign-in go on.
	if (!m_observing && !isGameCenterAvailable())
		return;
	post([this, showDialog] {
		if (m_authError != 0)
		{
			showAlert(m_authError, showDialog);
			lang::Debug::printf("authenticateWithCompletionHandler failed!\n");
			return;
		}
		// Only the first success counts as a change, so the game is set up once however often
		// sign-in repeats.
		const bool changed = !m_authenticated;
		m_authenticated = true;
		lang::Debug::printf("authenticateWithCompletionHandler succeeded!\n");
		if (changed && m_observing)
			post([this] { authenticationChanged(); });
	});
}

void GameCenter::authenticationChanged()
{
	if (m_authenticated)
	{
		lang::Debug::printf("authentication changed to enabled!\n");
		enableGameCenter();
	}
	else
	{
		lang::Debug::printf("authentication changed to disabled!\n");
		m_lua->removeGameCenter();
		m_lua->hideLoadingInitGameCenter();
	}
}

void GameCenter::enableGameCenter()
{
	if (m_authenticated)
		m_lua->prepareGameCenter(this, m_playerID, m_alias);
	m_lua->hideLoadingInitGameCenter();
}

void GameCenter::showAlert(int code, bool showDialog)
{
	// Unsupported turns the service off for the scripts, with no dialog; a cancel or a refusal is
	// silent, and other codes show a dialog only for a sign-in the scripts asked for.
	if (code == ERROR_NOT_SUPPORTED)
	{
		m_observing = false;
		m_lua->removeSupport();
		return;
	}
	if (code == ERROR_CANCELLED || code == ERROR_USER_DENIED)
		return;
	if (showDialog)
		alert(errorText(code), "", [] {});
}

void GameCenter::loadLeaderboardCategories()
{
	if (!m_authenticated)
		return;
	post([this] {
		std::map<std::string, std::string> categories;
		for (const Leaderboard& board : m_leaderboards)
			categories[board.id] = board.title;
		m_lua->setLeaderboardCategories(categories);
	});
}

void GameCenter::loadAchievementMetaData()
{
	if (!m_authenticated)
		return;
	post([this] {
		std::vector<GameLua::AchievementData> list;
		for (const Achievement& a : m_achievements)
			list.push_back({a.id, a.title, a.achievedDescription, false, a.hidden, 0.f});
		m_lua->setAchievementMetaData(list);
	});
}

void GameCenter::loadAchievements()
{
	if (!m_authenticated)
		return;
	post([this] {
		std::vector<GameLua::AchievementData> list;
		for (const Achievement& a : m_achievements)
		{
			auto it = m_progress.find(a.id);
			if (it != m_progress.end())
				list.push_back({a.id, "", "", it->second >= 100.0, a.hidden, static_cast<float>(it->second)});
		}
		m_lua->setAchievements(list);
		m_lua->setAchievementsLoading(false);
	});
}

void GameCenter::postHighscore(std::string category, double value)
{
	if (!m_authenticated)
		return;
	lang::Debug::printf("GameCenter : postHighscore: %s, value: %f\n", category.c_str(), value);
	// Checked now but reported from the queue, so a failure keeps its place in request order.
	const bool valid = std::isfinite(value) && hasLeaderboard(category);
	const int64_t score = toScore(value);
	post([this, category, score, valid] {
		if (!valid)
		{
			lang::Debug::printf("reportScoreWithCompletionHandler failed for %s!\n", category.c_str());
			return;
		}
		auto it = m_bestScores.find(category);
		// Only a strictly higher score replaces the best, so an equal repost keeps its earlier
		// order and rank.
		if (it == m_bestScores.end() || score > it->second.value)
		{
			m_bestScores[category] = {m_playerID, m_alias, score, m_nextOrder++};
			saveState();
		}
		lang::Debug::printf("reportScoreWithCompletionHandler succeeded for %s!\n", category.c_str());
		// Told even when the score did not beat the best.
		m_lua->highScoresPosted(category);
	});
}

void GameCenter::unlockAchievement(std::string id, float percent)
{
	if (!m_authenticated)
		return;
	lang::Debug::printf("unlockAchievement: %s\n", id.c_str());
	const bool valid = std::isfinite(percent) && hasAchievement(id);
	// Out-of-range progress is clamped: 150 gives 100, -5 gives 0; stored progress only rises.
	const double clamped = std::max(0.0, std::min(100.0, static_cast<double>(percent)));
	post([this, id, clamped, valid] {
		if (!valid)
		{
			lang::Debug::printf("reportAchievementWithCompletionHandler failed for %s!\n", id.c_str());
			return;
		}
		auto it = m_progress.find(id);
		if (it == m_progress.end() || clamped > it->second)
		{
			m_progress[id] = clamped;
			saveState();
		}
		lang::Debug::printf("reportAchievementWithCompletionHandler succeeded for %s!\n", id.c_str());
		m_lua->achievementRegistered(id);
	});
}

std::vector<GameCenter::Entry> GameCenter::ranked(const std::string& category) const
{
	std::vector<Entry> entries;
	auto preset = m_presetScores.find(category);
	if (preset != m_presetScores.end())
		entries = preset->second;
	auto best = m_bestScores.find(category);
	if (best != m_bestScores.end())
		entries.push_back(best->second);
	// Highest value first, ties by order: presets A 500 (order 0) and B 300 (order 1) with the
	// player's 500 (order 5) rank A, the player, B.
	std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
		return a.value != b.value ? a.value > b.value : a.order < b.order;
	});
	return entries;
}

void GameCenter::getLeaderboardScoresForRange(std::string category, int start, int length)
{
	if (!m_authenticated)
		return;
	// Ranks are 1-based and at most 100 are asked for at once.
	const bool valid = start >= 1 && length >= 1 && length <= 100 && hasLeaderboard(category);
	post([this, category, start, length, valid] {
		if (!valid)
			return;
		const std::vector<Entry> entries = ranked(category);
		std::vector<GameLua::ScoreData> scores;
		// Zero rank and value when the player has no score on this board.
		int localRank = 0, localValue = 0;
		for (size_t i = 0; i < entries.size(); ++i)
		{
			const int rank = static_cast<int>(i) + 1;
			if (entries[i].playerID == m_playerID)
			{
				localRank = rank;
				localValue = toScript(entries[i].value);
			}
			// The window holds ranks start to start+length-1: start 3, length 2 gives ranks 3 and
			// 4.
			if (rank >= start && rank - start < length)
				scores.push_back({entries[i].playerID, "", rank, toScript(entries[i].value), "", ""});
		}
		// A window past the last rank sends nothing, so the scripts get no call.
		if (!scores.empty())
			m_lua->setLeaderboardScores(scores, category, static_cast<int>(entries.size()), localRank, localValue);
	});
}

std::string GameCenter::leaderboardText() const
{
	std::string text;
	for (const Leaderboard& board : m_leaderboards)
	{
		text += board.title + "\n";
		const std::vector<Entry> entries = ranked(board.id);
		// Each board lists at most its top ten.
		for (size_t i = 0; i < entries.size() && i < 10; ++i)
		{
			char line[64];
			std::snprintf(line, sizeof line, "%d. ", static_cast<int>(i) + 1);
			text += line + entries[i].alias + " " + std::to_string(entries[i].value) + "\n";
		}
	}
	return text;
}

std::string GameCenter::achievementText() const
{
	std::string text;
	for (const Achievement& a : m_achievements)
	{
		auto it = m_progress.find(a.id);
		const double percent = it == m_progress.end() ? 0.0 : it->second;
		// Hidden achievements appear only once they have progress; the percent is cut to a whole
		// number.
		if (a.hidden && percent <= 0.0)
			continue;
		char line[32];
		std::snprintf(line, sizeof line, " %d%%\n", static_cast<int>(percent));
		text += (percent >= 100.0 ? a.achievedDescription.empty() ? a.title : a.title + ": " + a.achievedDescription : a.title) + line;
	}
	return text;
}

void GameCenter::showView(bool leaderboards)
{
	if (!m_authenticated)
		return;
	post([this, leaderboards] {
		m_lua->stopMainMenuAnimation(leaderboards ? "leaderboard" : "achievement");
		// The frame loop stands still while the view is up.
		m_app->getOSInterface()->stopUpdate();
		bool& showing = leaderboards ? m_showingLeaderboard : m_showingAchievements;
		showing = true;
		// The flag is a member, so the reference stays valid for as long as the service exists.
		alert(leaderboards ? "Leaderboards" : "Achievements", leaderboards ? leaderboardText() : achievementText(), [this, &showing] {
			m_app->getOSInterface()->startUpdate();
			showing = false;
		});
	});
}

void GameCenter::showLeaderboards()
{
	showView(true);
}

void GameCenter::showAchievement()
{
	showView(false);
}

bool GameCenter::hasLeaderboard(const std::string& id) const
{
	return std::any_of(m_leaderboards.begin(), m_leaderboards.end(), [&](const Leaderboard& b) { return b.id == id; });
}

bool GameCenter::hasAchievement(const std::string& id) const
{
	return std::any_of(m_achievements.begin(), m_achievements.end(), [&](const Achievement& a) { return a.id == id; });
}
