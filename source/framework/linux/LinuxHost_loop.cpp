// The frame loop of the Linux host: ticks, the frame update, pacing and present.
#include <framework/linux/LinuxHost.h>
#include <gr/gl/EGLHeadlessView.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <SDL.h>

namespace framework
{
namespace detail
{
extern int64_t s_simulatedTime;
extern LinuxHost* s_currentHost;

int64_t monotonicMicros()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepMicros(int64_t micros)
{
	if (micros <= 0)
		return;
	timespec ts;
	ts.tv_sec = static_cast<time_t>(micros / 1000000);
	ts.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
	// A signal cuts the sleep short; the loop then sees the stop request.
	nanosleep(&ts, nullptr);
}
}

int64_t LinuxHost::tickMicros() const
{
	const int ticks = m_config.framerate >= 1 ? std::max(1, 60 / m_config.framerate) : 1;
	return ticks * int64_t(1000000) / 60;
}

bool LinuxHost::tick()
{
	if (m_terminated)
		return false;
	if (m_options.servicePump)
		m_options.servicePump(*this);
	if (stopping())
		return false;
	if (!m_glView && !m_running && App::initialized())
	{
		// Stopped without a window: no frame is drawn or counted; the services' tasks may restart it.
		detail::sleepMicros(5000);
		return !stopping();
	}
	if (!m_glView)
	{
		const int rate = m_config.framerate >= 1 ? m_config.framerate : 60;
		detail::s_simulatedTime += 1000000 / rate;
		++m_ticks;
		update();
		return !stopping();
	}
	drainEvents();
	if (stopping())
		return false;
	if (!m_running && m_pendingEvents.empty())
	{
		m_glView->show();
		// Stopped: no frames, the loop waits for the events that may restart it.
		SDL_Event event;
		if (SDL_WaitEventTimeout(&event, 100))
		{
			takeEvent(event);
			drainEvents();
			if (stopping())
				return false;
		}
	}
	// Also when the wait's events restarted the loop: a press that did (on the window without focus)
	// gets its frame before the next turn takes the drag and the release that came after it.
	if (m_running)
	{
		++m_ticks;
		update();
		// Shown with the first frame's picture; a game that drew none, or whose loop rests, gets it now.
		m_glView->show();
		pace();
	}
	return !stopping();
}

void LinuxHost::pace()
{
	const int64_t interval = tickMicros();
	const int64_t now = m_clock();
	m_nextTick += interval;
	// More than a tick behind: start afresh rather than run frames back to back.
	if (m_nextTick < now - interval)
		m_nextTick = now;
	if (m_nextTick > now)
		m_sleep(m_nextTick - now);
}

void LinuxHost::update()
{
	if (m_insideUpdate || !m_running)
		return;
	const int64_t now = m_clock();
	const float dt = static_cast<float>(now - m_oldtime) * 0.000001f;
	m_oldtime = now;
	runFrame(std::min(std::max(dt, 0.f), 0.1f));
}

void LinuxHost::drawRestingFrame()
{
	if (!m_glView || m_running || m_insideUpdate || !m_app || m_os->isUpdateStopped() || m_glView->isDestroyed())
		return;
	runFrame(0.f);
}

void LinuxHost::runFrame(float dt)
{
	if (!m_context->ready())
		return;
	// Gone between the frame's events and now: nothing is drawn, and the run ends (stopping()).
	if (m_glView && m_glView->isGone())
		return;
	m_insideUpdate = true;
	try
	{
		m_context->setTime(m_context->time() + dt);
		m_app->update(dt, m_context, 3);
	}
	catch (...)
	{
		m_insideUpdate = false;
		m_captureNext = false;
		throw;
	}
	m_insideUpdate = false;
}

std::string LinuxHost::numberedCapture(const std::string& file, int number)
{
	char digits[16];
	std::snprintf(digits, sizeof(digits), "-%05d", number);
	const size_t slash = file.rfind('/');
	const size_t dot = file.rfind('.');
	// Only the name's extension: a dot in a folder's name stays where it is.
	const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : file.size();
	return file.substr(0, at) + digits + file.substr(at);
}

int LinuxHost::run(int frames)
{
	const bool untilClosed = m_glView && frames <= 0;
	while ((untilClosed || m_ticks < frames) && !stopping())
	{
		const int every = m_options.captureEvery;
		m_captureNext = !m_options.captureFile.empty() && (every > 0 ? (m_ticks + 1) % every == 0 : m_ticks == frames - 1);
		tick();
	}
	m_captureNext = false;
	terminate();
	return m_exitCode;
}

void LinuxHost::present()
{
	LinuxHost* host = detail::s_currentHost;
	// Read before the swap, which leaves the back buffer undefined.
	if (host && host->m_captureNext && host->m_context)
	{
		host->m_captureNext = false;
		const std::string& file = host->m_options.captureFile;
		if (host->m_options.captureEvery > 0)
			host->m_context->capture(numberedCapture(file, ++host->m_captured));
		else
			host->m_context->capture(file);
	}
	if (host && host->m_glView)
		host->m_glView->present();
	else
		gr::gl::EGLHeadlessView::presentCurrent();
}
}
