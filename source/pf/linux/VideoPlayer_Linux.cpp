// Videos on first use: the pf_video module (GStreamer) is loaded with the first video played,
// so a game that plays none never maps GStreamer. Playback (GStreamer's start, the pipeline)
// begins on the main-thread queue, after the call: no part of the frame that asked for it.
#include <pf/VideoPlayer.h>
#include <pf/MainThreadQueue.h>
#include "ModuleLoader.h"
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>

namespace pf
{
namespace
{
std::atomic<unsigned long> g_windowHandle(0);

detail::VideoModule* videoModule()
{
	return detail::loadModuleOnce<detail::VideoModule, EnginePfVideoEntry>("pf_video", ENGINE_PF_VIDEO_ENTRY,
		detail::moduleState("pf_video"));
}
}

class VideoPlayerImpl : public lang::Object
{
public:
	std::unique_ptr<detail::VideoBackend> backend;
	/** Videos asked for whose start waits on the queue. */
	int starting = 0;
	/** Counts stop(): a start queued before the latest stop does not play. */
	unsigned stops = 0;
	/** Held by this player alone: a start still queued when the player goes finds it gone. */
	std::shared_ptr<VideoPlayerImpl*> self = std::make_shared<VideoPlayerImpl*>(this);
};

VideoPlayer::VideoPlayer() :
	m_this(new VideoPlayerImpl)
{
}

VideoPlayer::~VideoPlayer()
{
	m_this->self.reset();
	m_this->backend.reset();
}

int VideoPlayer::playing() const
{
	return m_this->starting + (m_this->backend ? m_this->backend->playing() : 0);
}

void VideoPlayer::setWindowHandle(unsigned long handle)
{
	g_windowHandle = handle;
}

unsigned long VideoPlayer::windowHandle()
{
	return g_windowHandle;
}

bool VideoPlayer::playFullscreen(const std::string& path, VideoPlayerObserver* observer)
{
	if (access(path.c_str(), R_OK) != 0)
	{
		lang::Debug::printf("Video %s cannot be read\n", path.c_str());
		return false;
	}
	if (!m_this->backend)
	{
		detail::VideoModule* module = videoModule();
		if (!module)
		{
			lang::Debug::printf("Video %s refused: %s\n", path.c_str(), detail::moduleState("pf_video").failure.c_str());
			return false;
		}
		m_this->backend = module->makePlayer();
	}
	++m_this->starting;
	const std::weak_ptr<VideoPlayerImpl*> player = m_this->self;
	const unsigned stops = m_this->stops;
	MainThreadQueue::post([player, path, observer, stops]() {
		const std::shared_ptr<VideoPlayerImpl*> alive = player.lock();
		if (!alive)
			return;
		VideoPlayerImpl* impl = *alive;
		--impl->starting;
		// A video that does not start (or was stopped before it could) has ended: the game goes on.
		if ((impl->stops != stops || !impl->backend->play(path, observer, g_windowHandle)) && observer)
			observer->videoPlayEnded();
	});
	return true;
}

void VideoPlayer::stop()
{
	++m_this->stops;
	if (m_this->backend)
		m_this->backend->stop();
}
}
