// Writes a short Ogg Theora test clip: make_video_clip <out.ogv> [frames] [WIDTHxHEIGHT].
#include "encode.h"
#include <gst/gst.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
int usage()
{
	std::fprintf(stderr, "usage: make_video_clip OUT.ogv [FRAMES] [WIDTHxHEIGHT]\n");
	return 2;
}

// Accepts a whole decimal number from 1 to 100000 with nothing after it; value is written only on
// success.
bool positive(const char* text, int& value)
{
	char* end = nullptr;
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	if (end == text || *end != 0 || errno != 0 || v < 1 || v > 100000)
		return false;
	value = static_cast<int>(v);
	return true;
}
}

int main(int argc, char** argv)
{
	// An empty or dash-led output name is refused, so an option is never taken for the file.
	if (argc < 2 || argc > 4 || argv[1][0] == 0 || argv[1][0] == '-')
		return usage();
	int frames = 50;
	if (argc > 2 && !positive(argv[2], frames))
	{
		std::fprintf(stderr, "make_video_clip: bad frame count %s\n", argv[2]);
		return usage();
	}
	int width = 320, height = 240;
	if (argc > 3)
	{
		const char* x = std::strchr(argv[3], 'x');
		const std::string w = x ? std::string(argv[3], static_cast<size_t>(x - argv[3])) : std::string();
		// Each side must be 1 to 16384: "x240" leaves an empty width and fails, as does "320x".
		if (!x || !positive(w.c_str(), width) || !positive(x + 1, height) || width > 16384 || height > 16384)
		{
			std::fprintf(stderr, "make_video_clip: bad size %s\n", argv[3]);
			return usage();
		}
	}
	gst_init(&argc, &argv);
	// num-buffers ends the stream after that many frames, which lets encode see its end; the
	// default 50 frames at 25 a second make 2 s.
	const std::string description = "videotestsrc num-buffers=" + std::to_string(frames) +
		" ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
		",framerate=25/1 ! theoraenc ! oggmux ! filesink location=\"" + argv[1] + "\"";
	std::string why;
	const bool ok = encode(description, argv[1], why);
	if (!ok)
		std::fprintf(stderr, "make_video_clip: encoding %s failed: %s\n", argv[1], why.c_str());
	return ok ? 0 : 1;
}
