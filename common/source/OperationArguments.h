#ifndef OPERATIONARGUMENTS_H
#define OPERATIONARGUMENTS_H

#include <lua/OperationCatalogue.h>
#include <string>
#include <vector>

/**
 * The names of a typed operation's arguments and results, with their unit, for the reference of
 * the operations. A typed binding knows only its types: the names live here, one entry an
 * operation, keyed by its script table ("" for the game's globals) and name.
 *
 * arguments and results: names separated by ", ", one for each type of the binding, in order;
 * a name may carry its unit or range in parentheses ("x (units)", "alpha (0 to 1)").
 */
struct OperationArguments
{
	const char* table;
	const char* name;
	const char* arguments;
	const char* results;
};

/** Every entry, in no particular order. */
const std::vector<OperationArguments>& operationArguments();

/** The names of a list ("a, b (units)" gives "a", "b (units)"); none for "". */
std::vector<std::string> splitOperationNames(const std::string& list);

/**
 * What the names lack for these registrations, one line each: a typed operation with arguments or
 * a result but no entry, an entry whose names are fewer or more than the binding's types, an entry
 * for an operation not registered or one that reads its own arguments, and a raw operation without
 * its words. Empty when nothing does.
 */
std::string missingOperationNames(const std::vector<lua::OperationCatalogue::Entry>& entries,
	const std::vector<OperationArguments>& names);

#endif
