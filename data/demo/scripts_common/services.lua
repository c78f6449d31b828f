-- The platform's services: the store's restore at start, a notification, the intro video, the
-- leaderboards and the main menu's web checks. The engine calls the functions named here.
local print, type, tostring, pairs, res = _G.print, _G.type, _G.tostring, _G.pairs, _G.res
local demo = demo
local services, store, help = demo.services, demo.store, demo.help
services.started = false

function services.start()
	services.started = true
	local atStart = _G.os and _G.os.getenv("DEMO_HELP")
	if atStart and atStart ~= "" and atStart ~= "0" then
		help.show()
	end
	store.start()
	setNotificationCallback("onNotification")
	addNotificationAfter("demo-welcome", 0, "Welcome back")
	if demo.titleSkipped then
		print("demo: video skipped")
		return
	end
	-- Set first: the video rests the game from inside the call.
	demo.inVideo = true
	if playVideo("intro.ogv") then
		print("demo: video started")
	else
		demo.inVideo = false
	end
end

function onNotification(name)
	print("demo: notification " .. tostring(name))
end

-- The leaderboard service: the best score is posted once signed in (the best of any level: a
-- start may go on at a level not yet scored), the first achievement unlocked once known.
function enableGameCenter()
	local best = 0
	for _, score in pairs(type(highscores) == "table" and highscores or {}) do
		if type(score) == "number" and score > best then
			best = score
		end
	end
	print("demo: signed in as " .. tostring(gameCenter.localPlayerAlias) .. ", posting " .. tostring(best))
	postHighscore("demo.best", best)
end
function disableGameCenter() print("demo: leaderboards off") end
function hideLoadingInitGameCenter() end
function hideLoadingLeaderboards() end
function hideLoadingAchievements() end
function gameCenterAchievementsLoaded() unlockAchievement("demo.first", "") end
function achievementRegisteredCallback(id) print("demo: achievement " .. tostring(id)) end
function setIndicatorPositions() end

-- Optional web checks of the main menu, against a server named by DEMO_SERVER.
local server = _G.os and _G.os.getenv("DEMO_SERVER")
local checkAnswered = false
services.adShown = false
-- With DEMO_EXIT_AFTER_AD=1 the demo ends once both web checks came back (for tests and tools).
local exitAfterAd = _G.os and _G.os.getenv("DEMO_EXIT_AFTER_AD") == "1"
local function exitWhenChecksDone()
	if exitAfterAd and services.adShown and checkAnswered then
		requestExit()
	end
end

function nativecallback_urlResponse(url, reply)
	print("demo: " .. url .. " answered " .. tostring(reply))
	checkAnswered = true
	exitWhenChecksDone()
end

function services.showMainMenu()
	if server and server ~= "" then
		native_startURLThread(server .. "/check.txt")
		checkMainMenuAd(server .. "/ad.json")
	end
end

-- Every frame: the advertisement, once the engine has it ready, is shown (on the title).
function services.adFrame()
	if mainMenuAdReadyToBeShown and not services.adShown then
		services.adShown = true
		local w, h = res.getSpriteBounds("MAIN_MENU_AD_IMAGE")
		print("demo: showing MAIN_MENU_AD_IMAGE " .. w .. "x" .. h .. " for " .. tostring(mainMenuAdUrl))
		exitWhenChecksDone()
	end
end

demo.loaded.services = true
