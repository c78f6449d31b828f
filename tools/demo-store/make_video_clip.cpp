// Writes a short Ogg Theora test clip: make_video_clip <out.ogv> [frames] [WIDTHxHEIGHT].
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
		if (!x || !positive(w.c_str(), width) || !positive(x + 1, height) || width > 16384 || height > 16384)
		{
			std::fprintf(stderr, "make_video_clip: bad size %s\n", argv[3]);
			return usage();
		}
	}
	gst_init(&argc, &argv);
	const std::string description = "videotestsrc num-buffers=" + std::to_string(frames) +
		" ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
		",framerate=25/1 ! theoraenc ! oggmux ! filesink location=\"" + argv[1] + "\"";
	GError* error = nullptr;
	GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
	if (!pipeline)
	{
		std::fprintf(stderr, "make_video_clip: %s\n", error ? error->message : "no pipeline");
		return 1;
	}
	gst_element_set_state(pipeline, GST_STATE_PLAYING);
	GstBus* bus = gst_element_get_bus(pipeline);
	// The guard is on progress, not on the whole clip: on a busy machine a long clip takes many
	// times its quiet time (3,000 frames: 5 s quiet, 30 s beside 32 busy loops), but its file grows.
	const int stallSeconds = 60;
	const GstMessageType ends = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
	GstMessage* message = nullptr;
	off_t written = -1;
	int still = 0;
	while (!message && still < stallSeconds)
	{
		message = gst_bus_timed_pop_filtered(bus, GST_SECOND, ends);
		struct stat st;
		const off_t size = stat(argv[1], &st) == 0 ? st.st_size : -1;
		still = size == written ? still + 1 : 0;
		written = size;
	}
	const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
	std::string why = "the file has not grown for " + std::to_string(stallSeconds) + " s";
	if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
	{
		GError* failure = nullptr;
		gst_message_parse_error(message, &failure, nullptr);
		why = failure ? failure->message : "an error without a message";
		if (failure)
			g_error_free(failure);
	}
	if (message)
		gst_message_unref(message);
	gst_object_unref(bus);
	gst_element_set_state(pipeline, GST_STATE_NULL);
	gst_object_unref(pipeline);
	if (!ok)
		std::fprintf(stderr, "make_video_clip: encoding %s failed: %s\n", argv[1], why.c_str());
	return ok ? 0 : 1;
}
