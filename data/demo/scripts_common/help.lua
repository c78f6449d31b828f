-- The help page, where web views exist (a display). It is made once the game has been left
-- alone for a moment, or when the player first asks for it: making the first page loads and
-- starts the web engine, which would hold up the game's first frames. It lies over the middle
-- of the window while the game goes on around it, until its close link, the help button, the
-- menu key or the back key closes it. A window of a new size gets a page of its own size once
-- the size has held for a moment.
local print, math, tostring, string = _G.print, _G.math, _G.tostring, _G.string
local demo = demo
local help, camera, panels, play = demo.help, demo.camera, demo.panels, demo.play
help.open = false

-- Between the HUD's left column (score, best, shots) and the help button's column, where the
-- window is wide enough; the hint panel at the top right gives way while the page is open. A
-- small window has no room for the page beside the HUD: the page takes its middle, as wide as it
-- can be clear of the help button's column on the right and as far from the left edge.
local function helpRect()
	local w = math.max(1, math.min(640, math.max(screenWidth - 2 * 136, math.min(screenWidth - 32, 320))))
	local h = math.max(1, math.min(screenHeight - 32, 440))
	if w < 400 then
		w, h = math.max(1, screenWidth - 2 * 64), math.max(1, math.min(440, screenHeight - 16))
	end
	return math.floor((screenWidth - w) / 2), math.floor((screenHeight - h) / 2), w, h
end

local function makePage()
	local WebView = _G.WebView
	if help.view or help.failed or not WebView or not screenWidth or screenWidth <= 0 then
		return help.view
	end
	_G.Demo = _G.Demo or {}
	-- The page calls these by name.
	_G.Demo.Web = {
		ready = function(name)
			print("demo: web call ready " .. tostring(name))
			help.ready, help.level = true, nil
			-- DEMO_HELP=exit ends the demo once the page called back (for tests).
			if _G.os and _G.os.getenv("DEMO_HELP") == "exit" then requestExit() end
		end,
		close = function() help.close() end,
		-- The page shows what it says of the level being played.
		level = function(name) print("demo: help shows " .. tostring(name)) end,
		-- The page's text height against its frame's, once its type is fitted.
		measured = function(content, frame, size)
			print(string.format("demo: help content %d of %d (type %gpx)", content, frame, size))
		end,
	}
	local x, y, w, h = helpRect()
	-- A page that cannot be made is answered with nil and why (an error, from an older engine).
	local made, view, why = _G.pcall(WebView.new, x, y, w, h)
	if not made or not view then
		help.failed = true
		print("demo: no help page: " .. tostring(made and why or view))
		return nil
	end
	view:setOnPageLoadedCallback(function(v, ok, title) print("demo: web page loaded " .. tostring(title)) end)
	view:allowCallsFromJavaScript("Demo.Web")
	view:loadLocalPage("data_iphone/web/help.html")
	help.view, help.width, help.height, help.resized = view, screenWidth, screenHeight, nil
	local wx, wy = camera.windowPixels(x, y)
	print(string.format("demo: help page at %d,%d %dx%d", wx, wy, w, h))
	return view
end

function help.show()
	if help.open or not makePage() then
		return
	end
	help.view:show()
	help.open = true
	print("demo: help opened")
end

function help.close()
	if not help.open then
		return
	end
	help.open = false
	if help.view then
		help.view:hide()
	end
	print("demo: help closed")
end

function help.toggle()
	if help.open then
		help.close()
	else
		help.show()
	end
end

-- Once a new window size has held for half a second the page is made again at that size.
local function fitPage(dt)
	if not help.view or (screenWidth == help.width and screenHeight == help.height) then
		help.resized = nil
		return
	end
	help.resized = (help.resized or 0) + dt
	if help.resized < 0.5 then
		return
	end
	local wasOpen = help.open
	help.view:delete()
	help.view, help.ready = nil, false
	makePage()
	if wasOpen and help.view then
		help.view:show()
	end
end

-- The page speaks of the level being played: told once it is ready, and at every new level.
local function tellLevel()
	if help.view and help.ready and help.level ~= demo.level then
		help.level = demo.level
		help.view:asyncExecuteJavaScript("showLevel('" .. demo.level .. "')")
	end
end

-- Made ahead once the waiting shot has been left alone for a while, so that the first ask only
-- shows it; the web engine's start holds the game up for a moment, best while nobody plays:
-- never in the frame of a press, nor while the button is held.
local function prepare(dt)
	if help.view or help.failed or demo.mode ~= "play" or play.state ~= "ready" or keyPressed.LBUTTON or keyHold.LBUTTON then
		help.idle = 0
		return
	end
	help.idle = (help.idle or 0) + dt
	if help.idle >= 2 then
		makePage()
	end
end

function help.update(dt)
	fitPage(dt)
	prepare(dt)
	tellLevel()
end

-- Open, the page lies over the game: a tap on the game does nothing (the help button closes it).
panels.define("help", {modal = true,
	shown = function() return help.open end,
	place = helpRect,
})

demo.loaded.help = true
