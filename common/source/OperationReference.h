#ifndef OPERATIONREFERENCE_H
#define OPERATIONREFERENCE_H

#include <lua/OperationCatalogue.h>
#include <string>
#include <vector>

namespace gr
{
class Context;
}

/**
 * The reference of the script operations and of the functions the engine calls, in Markdown,
 * made from the registrations of a game built on context for the purpose: inside a scratch
 * folder (save files, platform state and settings), which is removed after. Throws
 * lang::Exception naming every operation registered without the names of its arguments (its
 * words, or its entry in OperationArguments.cpp).
 */
std::string scriptOperationReference(gr::Context* context);

/** Every operation a game registers, in the order of registration, from a game made as above. */
std::vector<lua::OperationCatalogue::Entry> scriptOperations(gr::Context* context);

#endif
