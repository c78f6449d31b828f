#ifndef PF_STATEFILES_H
#define PF_STATEFILES_H

// The file names live with the public headers: the leaderboard, outside this library, keeps its
// state beside the services' under a name given there.
#include <pf/detail/StateFiles.h>

#endif
