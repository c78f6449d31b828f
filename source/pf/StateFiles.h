#ifndef PF_STATEFILES_H
#define PF_STATEFILES_H

namespace pf
{
namespace detail
{
// The names of the files the services keep in the game's folders: every reader, writer and the
// taking of earlier versions' files use these.

/** The store's ledger, in the state folder. */
constexpr const char* kLedgerFile = "store-ledger.json";
/** The scheduled notifications, in the state folder. */
constexpr const char* kNotificationsFile = "notifications.json";
/** The user defaults, in the settings folder. */
constexpr const char* kDefaultsFile = "defaults.json";
/** The steps since a journaled file was written whole: "<file><kJournalSuffix>". */
constexpr const char* kJournalSuffix = ".journal";
/** Beside the lock of a folder: the pid of the copy that holds it. */
constexpr const char* kLockFile = ".lock";
}
}

#endif
