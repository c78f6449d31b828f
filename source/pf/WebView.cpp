// The web view's page bridge over a WebPage: navigation decisions, the
// "js-call:"/"wv-call:" schemes, the code put into each page after its load,
// load completion, local pages and the synchronous evaluation.
#include <pf/WebView.h>
#include <pf/Launcher.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/string.h>
#include <lang/throwError.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace pf
{
namespace
{
// Stays empty until setPageFactory(). Without it the constructor throws and isWebViewSupported()
// is false.
WebPageFactory s_factory;
std::function<bool()> s_supported;
std::function<void()> s_pump;
std::function<bool(const std::string&)> s_opener;
WebView::WindowLocator s_locator;
unsigned long s_windowHandle = 0;
std::function<void()> s_focusWindow;
// Set by the first constructed view and never cleared, so runPages() pumps only once a page
// exists.
bool s_pagesMade = false;

// Each call makes an iframe whose src is "js-call:<name>". decideNavigation() refuses it, so the
// call reaches the observer while the page stays where it is.
const char* const kLuaInterface =
	"function callLuaFunction(functionName) {  var iframe = document.createElement('IFRAME');  "
	"iframe.setAttribute('src', 'js-call:' + functionName);  document.documentElement.appendChild(iframe);  "
	"iframe.parentNode.removeChild(iframe);  iframe = null;};";
const char* const kNativeInterface =
	"function callWebViewFunction(functionName) {  var iframe = document.createElement('IFRAME');  "
	"iframe.setAttribute('src', 'wv-call:' + functionName);  document.documentElement.appendChild(iframe);  "
	"iframe.parentNode.removeChild(iframe);  iframe = null;};";
// The longest executeJavaScript() runs the loop waiting for a result.
const int kExecuteTimeoutMillis = 2000;

bool startsWith(const std::string& s, const char* prefix)
{
	// Compares only the prefix's length, and a string shorter than the prefix is unequal.
	return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

int hexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Escapes that are not two hex digits stay as written.
std::string percentDecode(const std::string& s)
{
	std::string out;
	out.reserve(s.size());
	for (size_t i = 0; i < s.size(); ++i)
	{
		// Both digits must be present and hex. For example, "a%2Fb" gives "a/b", while "%2" and
		// "%zz" stay as written.
		if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0)
		{
			out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
			i += 2;
		}
		else
			out += s[i];
	}
	return out;
}

std::string fileUrl(const std::string& path)
{
	static const char* const hex = "0123456789ABCDEF";
	std::string url = "file://";
	for (unsigned char c : path)
	{
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
			c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
			url += static_cast<char>(c);
		else
		{
			url += '%';
			url += hex[c >> 4];
			url += hex[c & 15];
		}
	}
	return url;
}

bool isUtf8(const std::string& s)
{
	size_t i = 0;
	while (i < s.size())
	{
		const unsigned char c = s[i];
		// The lead byte sets how many continuation bytes follow: 110xxxxx needs 1, 1110xxxx 2,
		// 11110xxx 3, and anything else fails. For example, C3 A9 gives more=1, A9>>6 is 2, and it
		// passes. A sequence cut off by the end fails.
		int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
		if (more < 0 || i + more >= s.size())
			return false;
		for (int k = 1; k <= more; ++k)
			if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
				return false;
		i += more + 1;
	}
	return true;
}
}

class WebViewImpl : public lang::Object, public WebPageListener
{
public:
	WebViewImpl(WebView* owner, std::unique_ptr<WebPage> page) :
		m_owner(owner), m_observer(nullptr), m_page(std::move(page)), m_visible(false), m_loading(false), m_waiting(0)
	{
		// The page starts hidden, matching m_visible.
		m_page->setListener(this);
		m_page->setVisible(false);
	}

	~WebViewImpl() override
	{
		// The page cancels its evaluations, whose callbacks hold no reference to this object.
		m_page.reset();
	}

	/** The owner goes: no more events reach its observer. */
	void detach()
	{
		// Page events that arrive later find no observer and are dropped, and events already
		// deferred are discarded.
		m_owner = nullptr;
		m_observer = nullptr;
		m_deferred.clear();
		m_page->setVisible(false);
	}

	WebView* m_owner;
	WebViewObserver* m_observer;
	std::unique_ptr<WebPage> m_page;
	bool m_visible;
	bool m_loading;
	// The depth of executeJavaScript() calls under way. While it is above zero, deliver() queues
	// events.
	int m_waiting;
	std::vector<std::function<void()>> m_deferred;

	void show()
	{
		m_visible = true;
		m_page->setVisible(true);
	}

	void hide()
	{
		m_visible = false;
		m_page->setVisible(false);
	}

	// Observer events wait while executeJavaScript runs the loop, so a script
	// never hears a page event in the middle of its own call.
	void deliver(std::function<void()> event)
	{
		if (m_waiting > 0)
			m_deferred.push_back(std::move(event));
		else
			event();
	}

	void flushDeferred()
	{
		lang::Ptr<WebViewImpl> keep(this);
		// An event that itself calls executeJavaScript() raises m_waiting, and the rest stay
		// queued until that inner call flushes them on return. Events queued by events go last, in
		// order.
		while (!m_deferred.empty() && m_waiting == 0)
		{
			std::function<void()> event = std::move(m_deferred.front());
			m_deferred.erase(m_deferred.begin());
			event();
		}
	}

	void dispatchCallFromJavaScript(const std::string& name)
	{
		// Only these two names act, and any other wv-call is ignored. They are the functions
		// loadFinished() injects under this namespace.
		if (name == "Tarvel.Platform.WebView.show")
			show();
		else if (name == "Tarvel.Platform.WebView.hide")
			hide();
	}

	void decideNavigation(const std::string& url, bool linkClick, Decision answer) override
	{
		lang::Ptr<WebViewImpl> keep(this);
		if (startsWith(url, "js-call:"))
		{
			// The iframe is refused before anything else. The name is percent-decoded because the
			// page's src encodes it.
			answer(false);
			const std::string call = percentDecode(url.substr(8));
			deliver([this, call] {
				if (m_observer)
					m_observer->callLuaFunction(call);
			});
			return;
		}
		if (startsWith(url, "wv-call:"))
		{
			answer(false);
			// Not decoded, so names are compared exactly as written.
			dispatchCallFromJavaScript(url.substr(8));
			return;
		}
		// A navigation that is not a link click loads without asking the observer.
		if (!linkClick)
		{
			answer(true);
			return;
		}
		// The answer is copied into the event, so it can be given after an executeJavaScript() has
		// returned. With no observer by then, the link loads.
		deliver([this, url, answer] {
			if (!m_observer)
			{
				answer(true);
				return;
			}
			const int policy = m_observer->onLinkClicked(url, m_owner);
			if (policy == LOAD_POLICY_DONT_LOAD)
				answer(false);
			else if (policy == LOAD_POLICY_OPEN_EXTERNALLY)
			{
				answer(false);
				// An installed opener is used instead of Launcher, and its result is not checked.
				if (s_opener)
					s_opener(url);
				else
					Launcher().openURL(url);
			}
			else
				answer(true);
		});
	}

	void loadStarted() override
	{
		lang::Ptr<WebViewImpl> keep(this);
		// The engine says nothing more about a load another one replaced: it counts as completed.
		if (m_loading)
			complete(true);
		m_loading = true;
	}

	void loadFinished() override
	{
		lang::Ptr<WebViewImpl> keep(this);
		m_loading = false;
		// This runs after every finished load, because each new page starts without these
		// functions. The second script defines callWebViewFunction before the namespace that calls
		// it.
		m_page->evaluate(kLuaInterface, nullptr);
		m_page->evaluate(std::string(kNativeInterface) +
			WebView::assembleInjectionCode("Tarvel.Platform.WebView", {"show", "hide"}, 1), nullptr);
		complete(true);
	}

	void loadFailed(bool cancelled) override
	{
		lang::Ptr<WebViewImpl> keep(this);
		m_loading = false;
		// A cancelled load completes as true and fetches the title. A failed one completes as
		// false with no title.
		complete(cancelled);
	}

	// Queued behind the evaluations asked before it, so the injection is in place when the observer hears.
	void complete(bool ok)
	{
		// Without an observer nothing is evaluated or delivered.
		if (!m_observer)
			return;
		if (!ok)
		{
			deliver([this] {
				if (m_observer)
					m_observer->onUrlLoadCompleted(false, "", m_owner);
			});
			return;
		}
		// The page drops its evaluations when it goes, and it goes with this object.
		m_page->evaluate("document.title", [this](bool found, const std::string& title) {
			WebViewImpl* impl = this;
			lang::Ptr<WebViewImpl> keep(impl);
			const std::string text = found ? title : std::string();
			impl->deliver([impl, text] {
				if (impl->m_observer)
					impl->m_observer->onUrlLoadCompleted(true, text, impl->m_owner);
			});
		});
	}

	std::string* executeJavaScript(const std::string& script)
	{
		lang::Ptr<WebViewImpl> keep(this);
		struct Result
		{
			bool done = false;
			bool ok = false;
			std::string text;
		};
		// Shared with the callback, so a result that arrives after the timeout writes into memory
		// that still exists.
		std::shared_ptr<Result> result = std::make_shared<Result>();
		m_page->evaluate(script, [result](bool ok, const std::string& text) {
			result->done = true;
			result->ok = ok;
			result->text = text;
		});
		// Raised around the loop, so events that arrive while it runs wait for the flush below.
		++m_waiting;
		m_page->runUntil([result] { return result->done; }, kExecuteTimeoutMillis);
		--m_waiting;
		if (m_waiting == 0)
			flushDeferred();
		// The caller owns the new string. It is null on timeout or on a failed evaluation.
		return result->done && result->ok ? new std::string(result->text) : nullptr;
	}
};

WebView::WebView(int x, int y, int w, int h) : m_pageLoadedRef(-1), m_linkClickedRef(-1)
{
	if (!s_factory)
		lang::throwError(lang::Exception(lang::Format("Web views are not available on this system")));
	std::unique_ptr<WebPage> page = s_factory(x, y, w, h);
	if (!page)
		lang::throwError(lang::Exception(lang::Format("Web view {0}x{1} could not be created", w, h)));
	m_this = new WebViewImpl(this, std::move(page));
	s_pagesMade = true;
}

bool WebView::pagesMade()
{
	return s_pagesMade;
}

void WebView::runPages()
{
	// The pump runs only once a page exists and a pump was given.
	if (s_pagesMade && s_pump)
		s_pump();
}

WebView::~WebView()
{
	// After this, page events reach no observer, and the page is hidden.
	m_this->detach();
}

void WebView::loadUrl(const std::string& url)
{
	m_this->m_page->loadUrl(url);
}

void WebView::loadLocalUrl(const std::string& path)
{
	// Split at the last '/' (directory) and the name's last '.' (type); names
	// without either load as written. Nothing may climb out of the bundle.
	for (const std::string& part : lang::string::split(path, "/"))
		if (part == "..")
			return;
	// For example, "/ui/a.html" loads bundlePath() + "/ui/a.html".
	std::string relative = path;
	while (!relative.empty() && relative[0] == '/')
		relative.erase(0, 1);
	if (relative.empty())
		return;
	const std::string file = io::detail::bundlePath() + "/" + relative;
	struct stat st;
	// Anything that is not a regular file, including a folder, loads nothing.
	if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return;
	std::ifstream in(file, std::ios::binary);
	if (!in)
		return;
	std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// A read error or text that is not UTF-8 loads nothing, with nothing logged.
	if (in.bad() || !isUtf8(html))
		return;
	m_this->m_page->loadHtml(html, fileUrl(file));
}

void WebView::reload()
{
	m_this->m_page->reload();
}

void WebView::show()
{
	m_this->show();
}

void WebView::hide()
{
	m_this->hide();
}

bool WebView::visible() const
{
	return m_this->m_visible;
}

void WebView::setObserver(WebViewObserver* observer)
{
	// A null observer is ignored, so this cannot clear one. The observer gets a pointer back to
	// this view.
	if (!observer)
		return;
	observer->m_webView = this;
	m_this->m_observer = observer;
}

WebViewObserver* WebView::getObserver() const
{
	return m_this->m_observer;
}

std::string* WebView::executeJavaScript(const std::string& script)
{
	return m_this->executeJavaScript(script);
}

void WebView::asyncExecuteJavaScript(const std::string& script)
{
	// The script runs in a later task through setTimeout(0), and nothing is returned. Each call
	// defines the global asyncExec again.
	m_this->m_page->evaluate("function asyncExec() {" + script + "}" + "setTimeout(asyncExec, 0);", nullptr);
}

bool WebView::isWebViewSupported()
{
	// Supported when a factory is set and either no check was given or the check passes.
	return s_factory && (!s_supported || s_supported());
}

void WebView::setPageFactory(WebPageFactory factory, std::function<bool()> supported, std::function<void()> pump)
{
	s_factory = std::move(factory);
	s_supported = std::move(supported);
	s_pump = std::move(pump);
}

void WebView::setWindowLocator(WindowLocator locator)
{
	s_locator = std::move(locator);
}

bool WebView::locateWindow(int& x, int& y)
{
	return s_locator && s_locator(x, y);
}

void WebView::setWindowHandle(unsigned long window, std::function<void()> takeFocus)
{
	s_windowHandle = window;
	s_focusWindow = std::move(takeFocus);
}

unsigned long WebView::windowHandle()
{
	return s_windowHandle;
}

void WebView::focusWindow()
{
	if (s_focusWindow)
		s_focusWindow();
}

void WebView::setUrlOpener(std::function<bool(const std::string&)> opener)
{
	s_opener = std::move(opener);
}

std::string WebView::assembleInjectionCode(const std::string& ns, const std::vector<std::string>& functions,
	int version)
{
	std::string code;
	std::string prefix;
	for (const std::string& part : lang::string::split(ns, "."))
	{
		// Each segment is created only when undefined, so existing objects keep their members. For
		// example, "A.B", {"show"} and 1 give guards for A and A.B, "A.B.version = 1;" and
		// "A.B.show = function() { callWebViewFunction('A.B.show');};".
		prefix += prefix.empty() ? part : "." + part;
		code += "if (typeof(" + prefix + ") == 'undefined') { " + prefix + " = {}; };\n";
	}
	std::ostringstream v;
	v << version;
	code += ns + ".version = " + v.str() + ";\n";
	for (const std::string& f : functions)
		code += ns + "." + f + " = function() { callWebViewFunction('" + ns + "." + f + "');};\n";
	return code;
}
}
