#ifndef TESTS_PF_VIDEOENDCOUNTER_H
#define TESTS_PF_VIDEOENDCOUNTER_H

#include <pf/VideoPlayerObserver.h>

// Counts the ends a video player tells its observer of.
struct VideoEndCounter : pf::VideoPlayerObserver
{
	int ends = 0;
	void videoPlayEnded() override { ++ends; }
};

#endif
