// Encodes numbered PNG frames into an Ogg Theora clip:
// make_intro_video FRAME-%05d.png FIRST LAST FPS WIDTHxHEIGHT OUT.ogv
#include "encode.h"
#include <gst/gst.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Exit status 2 marks a bad command line, apart from 1 for a failed encoding.
int usage()
{
	std::fprintf(stderr, "usage: make_intro_video FRAME-%%05d.png FIRST LAST FPS WIDTHxHEIGHT OUT.ogv\n");
	return 2;
}

// Accepts only a whole decimal string with nothing after it, from minimum to 100000; errno is
// cleared first so that strtol's overflow report can be told apart. "12a" stops at 'a' and fails.
// value is written only on success.
bool number(const char* text, int& value, int minimum)
{
	char* end = nullptr;
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	if (end == text || *end != 0 || errno != 0 || v < minimum || v > 100000)
		return false;
	value = static_cast<int>(v);
	return true;
}

// The Ogg page checksum: polynomial 0x04c11db7, fed most significant bit first, starting from 0
// with no final inversion; the caller zeroes the page's checksum field before calling.
uint32_t oggCrc(const unsigned char* data, size_t size)
{
	uint32_t crc = 0;
	for (size_t i = 0; i < size; ++i)
	{
		crc ^= static_cast<uint32_t>(data[i]) << 24;
		for (int bit = 0; bit < 8; ++bit)
			crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
	}
	return crc;
}

// The muxer gives the stream a random serial number: a fixed one makes the same frames give the same file.
bool fixSerial(const char* path)
{
	// Each page is a 27-byte header whose byte 26 counts the segment-table entries, and its body
	// is the sum of those entries. A page that does not start with "OggS", or that runs past the
	// end, fails before anything is written back.
	std::vector<unsigned char> data;
	{
		std::ifstream in(path, std::ios::binary);
		data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		if (!in.good() && !in.eof())
			return false;
	}
	size_t at = 0;
	while (at < data.size())
	{
		if (data.size() - at < 27 || std::memcmp(&data[at], "OggS", 4) != 0)
			return false;
		const size_t segments = data[at + 26];
		if (data.size() - at < 27 + segments)
			return false;
		size_t size = 27 + segments;
		for (size_t i = 0; i < segments; ++i)
			size += data[at + 27 + i];
		if (data.size() - at < size)
			return false;
		unsigned char* page = &data[at];
		// Bytes 14 to 17 hold the serial, little-endian: every page gets serial 1.
		std::memset(page + 14, 0, 4);
		page[14] = 1;
		// The checksum field must be zero while the checksum is computed; it is then stored least
		// significant byte first.
		std::memset(page + 22, 0, 4);
		const uint32_t crc = oggCrc(page, size);
		for (int i = 0; i < 4; ++i)
			page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
		at += size;
	}
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
	return !data.empty() && out.good();
}

// An empty result means snprintf failed or the name did not fit its 4096 bytes; the caller reports
// that as a missing frame.
std::string frameName(const char* pattern, int index)
{
	char name[4096];
	const int n = std::snprintf(name, sizeof(name), pattern, index);
	return n > 0 && static_cast<size_t>(n) < sizeof(name) ? std::string(name) : std::string();
}
}

int main(int argc, char** argv)
{
	if (argc != 7)
		return usage();
	const char* pattern = argv[1];
	const char* out = argv[6];
	// One integer conversion and nothing else: the pattern goes to snprintf and to multifilesrc.
	const char* conversion = std::strchr(pattern, '%');
	// Only '%', optional digits, then 'd' pass: "FRAME-%05d.png" passes, while "%s", "%5x" and any
	// second '%' fail.
	if (!conversion || std::strchr(conversion + 1, '%') || conversion[std::strspn(conversion + 1, "0123456789") + 1] != 'd')
	{
		std::fprintf(stderr, "make_intro_video: the frame pattern %s needs one %%d (or %%05d)\n", pattern);
		return usage();
	}
	int first = 0, last = 0, fps = 0, width = 0, height = 0;
	// last takes first as its minimum, so FIRST 10 LAST 9 fails and the range holds at least one
	// frame.
	if (!number(argv[2], first, 0) || !number(argv[3], last, first) || !number(argv[4], fps, 1))
	{
		std::fprintf(stderr, "make_intro_video: bad frame range %s..%s or rate %s\n", argv[2], argv[3], argv[4]);
		return usage();
	}
	const char* x = std::strchr(argv[5], 'x');
	// 640x360 passes; 641x360 (odd) and 8x8 (below 16) fail.
	if (!x || !number(std::string(argv[5], static_cast<size_t>(x - argv[5])).c_str(), width, 16) || !number(x + 1, height, 16) ||
		width % 2 || height % 2)
	{
		std::fprintf(stderr, "make_intro_video: bad size %s (even, 16 or more)\n", argv[5]);
		return usage();
	}
	// Said by name here: the file source only says that a read failed.
	for (int i = first; i <= last; ++i)
	{
		const std::string name = frameName(pattern, i);
		if (name.empty() || access(name.c_str(), R_OK) != 0)
		{
			std::fprintf(stderr, "make_intro_video: frame %s is missing: %s\n", name.c_str(), std::strerror(errno));
			return 1;
		}
	}
	gst_init(&argc, &argv);
	std::printf("make_intro_video: %s from frames %d to %d of %s (%d frames, %dx%d at %d a second)\n", out, first, last,
		pattern, last - first + 1, width, height, fps);
	std::fflush(stdout);
	// The caps give the frame rate, which PNG frames do not carry; videoscale and the raw caps
	// bring every frame to WIDTHxHEIGHT, I420, square pixels.
	const std::string description = "multifilesrc location=\"" + std::string(pattern) + "\" index=" + std::to_string(first) +
		" start-index=" + std::to_string(first) + " stop-index=" + std::to_string(last) +
		" caps=image/png,framerate=" + std::to_string(fps) + "/1 ! pngdec ! videoconvert ! videoscale ! video/x-raw,width=" +
		std::to_string(width) + ",height=" + std::to_string(height) + ",format=I420,pixel-aspect-ratio=1/1" +
		" ! theoraenc quality=40 ! oggmux ! filesink location=\"" + out + "\"";
	std::string why;
	bool ok = encode(description, out, why);
	// fixSerial runs only after a clean end of stream.
	if (ok && !fixSerial(out))
	{
		ok = false;
		why = "the written file is no Ogg stream";
	}
	if (!ok)
	{
		std::fprintf(stderr, "make_intro_video: encoding %s failed: %s\n", out, why.c_str());
		// No half-written clip is left to look like a finished one.
		std::remove(out);
	}
	return ok ? 0 : 1;
}
