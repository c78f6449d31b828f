#ifndef PF_DETAIL_STATEFILES_H
#define PF_DETAIL_STATEFILES_H

namespace pf
{
namespace detail
{
// The names of the files the services keep in the game's folders (pf::Folders): every reader,
// writer and the taking of earlier versions' files use these.

/** The store's ledger, in the state folder. */
constexpr const char* kLedgerFile = "store-ledger.json";
/** The scheduled notifications, in the state folder. */
constexpr const char* kNotificationsFile = "notifications.json";
/** The leaderboard's player, best scores and achievements, in the state folder. */
constexpr const char* kLeaderboardFile = "gamecenter.json";
/** The user defaults, in the settings folder. */
constexpr const char* kDefaultsFile = "defaults.json";
/** The steps since a journaled file was written whole: "<file><kJournalSuffix>". */
constexpr const char* kJournalSuffix = ".journal";
/** Beside the lock of a folder: the pid of the copy that holds it. */
constexpr const char* kLockFile = ".lock";
/** The name under which earlier versions kept every game's files, in each XDG base folder. */
constexpr const char* kSharedFolder = "engine";
}
}

#endif
