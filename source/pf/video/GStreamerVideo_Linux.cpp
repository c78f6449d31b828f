// The pf_video module: full-screen videos through a GStreamer playbin, loaded with the first
// video. Ends are noticed on GStreamer's threads and handed to the engine's main-thread queue.
#include <pf/detail/Modules.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf
{
namespace video
{
namespace
{
const detail::ModuleHost* s_host = nullptr;

void log(const std::string& line)
{
	s_host->log(line);
}

bool gstreamerReady()
{
	static const bool ready = []() {
		GError* error = nullptr;
		if (gst_init_check(nullptr, nullptr, &error))
			return true;
		log(std::string("GStreamer could not start: ") + (error ? error->message : "unknown error"));
		if (error)
			g_error_free(error);
		return false;
	}();
	return ready;
}

GstElement* fakeSink()
{
	GstElement* sink = gst_element_factory_make("fakesink", nullptr);
	if (sink)
		g_object_set(sink, "sync", FALSE, nullptr);
	return sink;
}

// The sink that draws into the game's window, once it has asked for it (on a streaming thread).
struct LentWindow
{
	std::mutex mutex;
	GstElement* sink = nullptr;

	~LentWindow()
	{
		if (sink)
			gst_object_unref(sink);
	}
};

// A 1x1 window on the game's display that is never mapped, for a sink to let the game's window go.
class SpareWindow
{
public:
	SpareWindow() : m_display(XOpenDisplay(nullptr))
	{
		if (!m_display)
			return;
		m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
		// The sink asks about it on a connection of its own.
		XSync(m_display, False);
	}
	~SpareWindow()
	{
		if (!m_display)
			return;
		if (m_window)
			XDestroyWindow(m_display, m_window);
		XCloseDisplay(m_display);
	}
	SpareWindow(const SpareWindow&) = delete;
	SpareWindow& operator=(const SpareWindow&) = delete;

	unsigned long id() const { return m_window; }

private:
	Display* m_display;
	Window m_window = 0;
};

class Player;

struct Playback
{
	Player* owner = nullptr;
	GstElement* pipeline = nullptr;
	VideoPlayerObserver* observer = nullptr;
	unsigned long window = 0;
	std::shared_ptr<LentWindow> lent = std::make_shared<LentWindow>();

	~Playback()
	{
		if (pipeline)
		{
			shutDown();
			gst_object_unref(pipeline);
		}
	}

	void shutDown()
	{
		GstElement* sink = nullptr;
		{
			std::lock_guard<std::mutex> lock(lent->mutex);
			std::swap(sink, lent->sink);
		}
		// The X sinks fill the window they hold with black as they shut down, and the game's window
		// would stay black until the game's next frame: the sink lets it go for a window never shown,
		// and the game's keeps the video's last picture until the game draws.
		if (!sink)
		{
			gst_element_set_state(pipeline, GST_STATE_NULL);
			return;
		}
		SpareWindow spare;
		if (spare.id())
			gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), spare.id());
		gst_element_set_state(pipeline, GST_STATE_NULL);
		gst_object_unref(sink);
	}
};

// What the bus handler needs; it never holds the playback itself, whose end stops the streaming threads.
struct BusTarget
{
	std::weak_ptr<Playback> playback;
	unsigned long window;
	std::shared_ptr<LentWindow> lent;
};

class Player : public detail::VideoBackend
{
public:
	~Player() override { m_playing.clear(); }

	int playing() const override { return static_cast<int>(m_playing.size()); }

	void finish(Playback* playback)
	{
		auto it = std::find_if(m_playing.begin(), m_playing.end(), [playback](const std::shared_ptr<Playback>& p) { return p.get() == playback; });
		if (it == m_playing.end())
			return;
		std::shared_ptr<Playback> keep = *it;
		m_playing.erase(it);
		VideoPlayerObserver* observer = keep->observer;
		keep.reset();
		if (observer)
			observer->videoPlayEnded();
	}

	bool play(const std::string& path, VideoPlayerObserver* observer, unsigned long window) override;

	void stop() override
	{
		for (const std::shared_ptr<Playback>& playback : m_playing)
		{
			// The picture stops now; the end goes the way of a stream's end, so that one that is
			// already on its way makes no second.
			playback->shutDown();
			postEnd(playback);
		}
	}

	/** The playback's end, on the main-thread queue: its observer hears it unless it is gone by then. */
	static void postEnd(const std::weak_ptr<Playback>& weak)
	{
		s_host->post([weak]() {
			// A player destroyed meanwhile took its playbacks with it.
			if (std::shared_ptr<Playback> playback = weak.lock())
			{
				Player* owner = playback->owner;
				Playback* ended = playback.get();
				playback.reset();
				owner->finish(ended);
			}
		});
	}

private:
	std::vector<std::shared_ptr<Playback>> m_playing;
};

// Runs on GStreamer's threads: it only hands the end over to the main thread.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
	const BusTarget& target = *static_cast<BusTarget*>(data);
	if (gst_is_video_overlay_prepare_window_handle_message(message))
	{
		if (target.window)
		{
			// The game's window is the host's: the sink leaves its events alone (an expose there would
			// clear the game's last picture to black before the first frame of the video).
			gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), FALSE);
			gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), target.window);
			std::lock_guard<std::mutex> lock(target.lent->mutex);
			if (!target.lent->sink)
				target.lent->sink = GST_ELEMENT(gst_object_ref(GST_MESSAGE_SRC(message)));
		}
		gst_message_unref(message);
		return GST_BUS_DROP;
	}
	if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
	{
		GError* error = nullptr;
		gst_message_parse_error(message, &error, nullptr);
		log(std::string("Video failed: ") + (error ? error->message : "unknown error"));
		if (error)
			g_error_free(error);
	}
	else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
	{
		// Among them: no sink that can draw into the window, so the video plays without a picture.
		GError* warning = nullptr;
		gchar* details = nullptr;
		gst_message_parse_warning(message, &warning, &details);
		// The details end with the element's own words, plainer than the warning's.
		std::string text = details ? details : "";
		text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
		log("Video: " + (text.empty() ? std::string(warning ? warning->message : "unknown warning") : text));
		g_free(details);
		if (warning)
			g_error_free(warning);
	}
	if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
		Player::postEnd(target.playback);
	gst_message_unref(message);
	return GST_BUS_DROP;
}

void deleteTarget(gpointer data)
{
	delete static_cast<BusTarget*>(data);
}

bool Player::play(const std::string& path, VideoPlayerObserver* observer, unsigned long window)
{
	if (!gstreamerReady())
		return false;
	GError* error = nullptr;
	gchar* uri = gst_filename_to_uri(path.c_str(), &error);
	if (!uri)
	{
		log("Video " + path + " has no URI: " + (error ? error->message : "unknown error"));
		if (error)
			g_error_free(error);
		return false;
	}
	GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
	if (!pipeline)
	{
		g_free(uri);
		log("Video " + path + ": GStreamer has no playbin");
		return false;
	}
	g_object_set(pipeline, "uri", uri, nullptr);
	g_free(uri);

	auto playback = std::make_shared<Playback>();
	playback->owner = this;
	playback->pipeline = GST_ELEMENT(gst_object_ref_sink(pipeline));
	playback->observer = observer;
	playback->window = window;
	if (!playback->window)
		g_object_set(pipeline, "video-sink", fakeSink(), "audio-sink", fakeSink(), nullptr);

	GstBus* bus = gst_element_get_bus(pipeline);
	gst_bus_set_sync_handler(bus, &onBusMessage, new BusTarget{playback, playback->window, playback->lent}, &deleteTarget);
	gst_object_unref(bus);

	if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
	{
		log("Video " + path + " did not start");
		return false;
	}
	m_playing.push_back(playback);
	return true;
}

class Module : public detail::VideoModule
{
public:
	std::unique_ptr<detail::VideoBackend> makePlayer() override { return std::unique_ptr<detail::VideoBackend>(new Player); }
};
}
}
}

extern "C" __attribute__((visibility("default"))) pf::detail::VideoModule* ENGINE_PF_VIDEO_ENTRY_FUNCTION(
	const pf::detail::ModuleHost* host)
{
	static pf::video::Module module;
	pf::video::s_host = host;
	return &module;
}
