-- A marble run: a windmill turned by a motor, a flap held by its limits, a gravity well and a cup.
-- The guide (docs/first-game.md) copies it over the starter's main script; it uses the starter's
-- level and sprites.
local math, pairs = _G.math, _G.pairs
local res = _G.res

local function say(text)
	print("marbles: " .. text .. "\n")
end

game = {time = 0, marbles = 0, said = {}}
local caught = {} -- marbles in the cup, removed after the physics step

local function sayOnce(key, text)
	if not game.said[key] then
		game.said[key] = true
		say(text)
	end
end

-- A box drawn with the starter's 2 x 2 unit sprite, scaled to its size.
local function box(name, sprite, x, y, width, height, density)
	createBox(name, sprite, x, y, width, height, density, 0.5, 0.1, true, false, 1)
	setScale(name, width / 2, height / 2)
end

local function dropMarble(x)
	game.marbles = game.marbles + 1
	local name = "marble" .. game.marbles
	createCircle(name, "box", x, 2, 0.5, 1, 0.3, 0.2, true, false, 2)
	setScale(name, 0.5, 0.5)
end

local function buildRun()
	-- A windmill: the motor turns the blade about the hub's centre at 2 radians a second,
	-- clockwise on the screen. A hinge's motor is off unless motor = true.
	box("hub", "box", 12, 12, 1, 1, 0)
	box("blade", "box", 12, 12, 8, 0.5, 1)
	createJoint({type = "revolute", name = "windmill", end1 = "hub", end2 = "blade",
		motor = true, motorSpeed = 2, maxTorque = 1000})

	-- A flap hinged at its left end, on the pin: x1, y1 are in end1's own frame (from the pin's
	-- centre), not world coordinates. Its limits are on only with limit = true: it swings
	-- between -0.4 and 0.4 radians from where it starts, and its weight holds it at 0.4.
	box("pin", "box", 28, 18, 0.5, 0.5, 0)
	box("flap", "box", 31, 18, 6, 0.4, 1)
	createJoint({type = "revolute", name = "flapHinge", end1 = "pin", end2 = "flap", x1 = 0, y1 = 0,
		limit = true, lowerLimit = -0.4, upperLimit = 0.4})

	-- A gravity well: a sensor of kind 2 (object parameter 21), round with a radius of 5
	-- (parameter 27). It pulls what is inside towards its centre with max at the centre down
	-- to min at the radius, each times the object's mass times 0.1.
	box("well", "", 40, 21, 10, 10, 0)
	setAsSensor("well", true)
	setObjectParameter("well", 21, 2)
	setObjectParameter("well", 27, 5)
	setSensorMinimumAndMaximumForces("well", 0, 60)

	-- A cup: a plain sensor; enterCollision says what touches it.
	box("cup", "box", 40, 28, 4, 2, 0)
	setAsSensor("cup", true)
end

function updateValues()
end

function createStartUpAssets()
	res.createSpriteSheet(imagePath .. "/game.sheet")
	-- loadLevel returns false when the level is missing or names another file (the log says why).
	if not loadLevel(levelPath .. "/level1") then
		say("no level to play")
		requestExit()
		return
	end
	local level = loadedObjects
	setWorldGravity(0, level.worldGravity)
	for name, o in pairs(level.world) do
		createBox(name, o.sprite, o.x, o.y, o.width, o.height, 0, 0.8, 0, true, false, 1)
	end
	buildRun()
	setPhysicsEnabled(true)
end

function gameResumed()
end

function gamePaused()
end

function update(scaledDt, dt)
	game.time = game.time + scaledDt
	-- A marble every half second, on the windmill, the flap and beside the well in turn.
	if game.marbles < 30 and game.time >= game.marbles * 0.5 then
		dropMarble(({12.5, 33, 37})[game.marbles % 3 + 1])
	end
	local world = objects.world
	if math.abs(world.blade.angle) > 3 then
		sayOnce("windmill", "the windmill turns")
	end
	if game.time > 2 and world.flap.angle > 0.39 then
		sayOnce("flap", "the flap rests at its upper limit")
	end
	for i = 1, game.marbles do
		local marble = world["marble" .. i]
		if marble and marble.insideGravity then
			sayOnce("well", "a marble is in the gravity well")
		end
	end
	if keyPressed.KEY_BACK then
		requestExit()
	end
end

function draw()
	setTopLeft(0, 0)
	drawGameNative(100)
end

function applyForcesAtPhysicsStep()
end

-- Inside the physics step nothing may be removed: the cup notes its marbles for removeBlocks.
function enterCollision(nameA, nameB)
	local other = nameA == "cup" and nameB or nameB == "cup" and nameA or nil
	if other and other:find("^marble") then
		caught[#caught + 1] = other
	end
end

function removeBlocks()
	for _, name in _G.ipairs(caught) do
		if objects.world[name] then
			removeObject(name)
			objects.world[name] = nil
			say("the cup caught " .. name)
		end
	end
	caught = {}
end

function clearLuaForceFunctions()
end
