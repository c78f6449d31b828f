// The demo's intro video, made by the build from the engine's own frames of the demo.
#include <support/GoldenImage.h>
#include <support/TempDir.h>
#include <gtest/gtest.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
struct Clip
{
	int width = 0;
	int height = 0;
	int fps = 0;
	std::vector<support::RGBAImage> frames;
	std::string error;
};

// Every frame of an Ogg Theora file, as RGBA.
Clip decode(const std::string& path)
{
	Clip clip;
	gst_init(nullptr, nullptr);
	const std::string description = "filesrc location=\"" + path +
		"\" ! oggdemux ! theoradec ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink sync=false";
	GError* error = nullptr;
	GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
	if (!pipeline || error)
	{
		clip.error = error ? error->message : "no pipeline";
		return clip;
	}
	GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
	gst_element_set_state(pipeline, GST_STATE_PLAYING);
	// The hang guard is per frame: a sample that does not come in 20 s ends the decode.
	while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND))
	{
		GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
		int denominator = 1;
		gst_structure_get_int(caps, "width", &clip.width);
		gst_structure_get_int(caps, "height", &clip.height);
		gst_structure_get_fraction(caps, "framerate", &clip.fps, &denominator);
		clip.fps /= denominator > 0 ? denominator : 1;
		GstMapInfo map;
		GstBuffer* buffer = gst_sample_get_buffer(sample);
		if (gst_buffer_map(buffer, &map, GST_MAP_READ))
		{
			support::RGBAImage frame;
			frame.width = clip.width;
			frame.height = clip.height;
			frame.pixels.assign(map.data, map.data + std::min<size_t>(map.size, size_t(clip.width) * clip.height * 4));
			clip.frames.push_back(std::move(frame));
			gst_buffer_unmap(buffer, &map);
		}
		gst_sample_unref(sample);
	}
	GstBus* bus = gst_element_get_bus(pipeline);
	if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR))
	{
		GError* failure = nullptr;
		gst_message_parse_error(message, &failure, nullptr);
		clip.error = failure ? failure->message : "a decoding error";
		if (failure)
			g_error_free(failure);
		gst_message_unref(message);
	}
	gst_object_unref(bus);
	gst_object_unref(sink);
	gst_element_set_state(pipeline, GST_STATE_NULL);
	gst_object_unref(pipeline);
	return clip;
}

// Mean difference per channel (RGB) between a picture and one of twice its size, halved.
double meanDifference(const support::RGBAImage& small, const support::RGBAImage& large)
{
	if (small.width * 2 != large.width || small.height * 2 != large.height)
		return 255;
	double total = 0;
	for (int y = 0; y < small.height; ++y)
		for (int x = 0; x < small.width; ++x)
			for (int c = 0; c < 3; ++c)
			{
				int sum = 0;
				for (int dy = 0; dy < 2; ++dy)
					for (int dx = 0; dx < 2; ++dx)
						sum += large.pixels[(size_t(2 * y + dy) * large.width + 2 * x + dx) * 4 + c];
				total += std::abs(sum / 4.0 - small.pixels[(size_t(y) * small.width + x) * 4 + c]);
			}
	return total / (double(small.width) * small.height * 3);
}

long fileSize(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

const std::string INTRO = std::string(DEMO_DIR) + "/data_iphone/intro.ogv";
}

TEST(DemoIntroTest, IsAShortSmallClipOfTheGamesShape)
{
	const long size = fileSize(INTRO);
	ASSERT_GT(size, 0) << INTRO << " is missing";
	EXPECT_LT(size, 1024 * 1024);
	const Clip clip = decode(INTRO);
	EXPECT_EQ(clip.error, "");
	EXPECT_EQ(clip.width, 480);
	EXPECT_EQ(clip.height, 320);
	ASSERT_EQ(clip.fps, 15);
	// The level's first five seconds: one frame in four of 60 a second.
	EXPECT_EQ(clip.frames.size(), 76u);
}

// The intro's first picture is the engine's own frame 64 (the level, after the title's 60);
// a test-pattern clip of the same size is not taken for it.
TEST(DemoIntroTest, ShowsTheGamesPictureNotTestBars)
{
	support::TempDir dir("demo-intro");
	const std::string home = dir.path();
	const std::string command = "HOME='" + home + "' XDG_CONFIG_HOME='" + home + "' XDG_STATE_HOME='" + home +
		"' XDG_DATA_HOME='" + home + "' XDG_CACHE_HOME='" + home + "' ALSOFT_DRIVERS=null '" + ENGINE + "' --data '" +
		DEMO_DIR + "' --user '" + (dir / "user") + "' --frames 64 --capture '" + (dir / "frame.png") + "' > '" +
		(dir / "engine.log") + "' 2>&1";
	ASSERT_EQ(std::system(command.c_str()), 0) << support::readFile(dir / "engine.log");
	const support::RGBAImage frame = support::readPng(dir / "frame.png");
	ASSERT_EQ(frame.width, 960);

	const std::string bars = dir / "bars.ogv";
	ASSERT_EQ(std::system(("'" + std::string(MAKE_VIDEO_CLIP) + "' '" + bars + "' 5 480x320").c_str()), 0);
	struct Case
	{
		std::string clip;
		bool same;
	};
	for (const Case& c : {Case{INTRO, true}, Case{bars, false}})
	{
		SCOPED_TRACE(c.clip);
		const Clip clip = decode(c.clip);
		ASSERT_FALSE(clip.frames.empty()) << clip.error;
		const double difference = meanDifference(clip.frames.front(), frame);
		if (c.same)
			EXPECT_LT(difference, 6.0);
		else
			EXPECT_GT(difference, 40.0);
	}
}
