-- A hill car: terrain made as one open chain, and a car whose two wheels each hang on a slider
-- with a spring and turn on a motor hinge. The guide (docs/first-game.md) copies it over the
-- starter's main script; it uses the starter's level file and sprites.
local math, ipairs = _G.math, _G.ipairs
local res = _G.res

local PIXELS = 20 -- one physics unit is 20 pixels at world scale 1

local function say(text)
	print("car: " .. text .. "\n")
end

game = {time = 0, said = {}}

local function sayOnce(key, text)
	if not game.said[key] then
		game.said[key] = true
		say(text)
	end
end

-- The ground's points, in units from the chain's own x, y (0, 0 here), y downwards: a flat start,
-- two hills and a flat end.
local hills = {{-10, 25}, {15, 25}, {30, 21}, {45, 24}, {60, 19}, {75, 23}, {90, 23}, {90, 10}}

-- Terrain: createLineShape reads the points addVertex gave since the last clearVertices and makes
-- one open chain through them, in their order: static (density 0), solid on both sides, and not
-- drawn (no sprite), so draw() draws it. It needs two distinct points at least.
local function terrain(name, points)
	clearVertices()
	for _, p in ipairs(points) do
		addVertex(p[1], p[2])
	end
	createLineShape(name, "", 0, 0, 0, 0, 0, 0.9, 0, true, false, 0)
	clearVertices()
end

-- A box or a wheel drawn with the starter's 2 x 2 unit sprite, scaled to its size.
local function box(name, x, y, width, height, density)
	createBox(name, "box", x, y, width, height, density, 0.5, 0, true, false, 2)
	setScale(name, width / 2, height / 2)
end

local function wheelOf(name, x, y, radius)
	createCircle(name, "box", x, y, radius, 1, 0.9, 0, true, false, 3)
	setScale(name, radius, radius)
end

-- A wheel of the car: an axle on a slider along the car's up-and-down axis, held by a spring,
-- and the wheel on a motor hinge at the axle's centre. dx is the axle's place along the car.
local function wheel(car, side, dx, carX, carY)
	local axle, tyre = car .. side .. "Axle", car .. side .. "Wheel"
	box(axle, carX + dx, carY + 1.5, 0.4, 0.4, 4)
	wheelOf(tyre, carX + dx, carY + 1.5, 0.8)
	-- The slider keeps the axle under its place on the car. A slider's motor is on unless
	-- motor = false: at motorSpeed 0 it holds the axle still, and the suspension would not give.
	createJoint({type = "prismatic", name = axle .. "Slider", end1 = car, end2 = axle, x1 = dx, y1 = 1.5,
		worldAxisX = 0, worldAxisY = 1, motor = false, limit = true, lowerLimit = -0.6, upperLimit = 0.4})
	-- The spring between the car and the axle: 4 hertz, damped to about half.
	createJoint({type = "distance", name = axle .. "Spring", end1 = car, end2 = axle, coordType = 2,
		x1 = dx, y1 = 0, x2 = 0, y2 = 0, frequency = 4, dampingRatio = 0.5})
	-- The hinge turns the wheel; its motor is off unless motor = true. At motorSpeed 0 it brakes.
	createJoint({type = "revolute", name = tyre .. "Motor", end1 = axle, end2 = tyre,
		motor = true, motorSpeed = 0, maxTorque = 400})
end

local function buildCar(name, x, y)
	box(name, x, y, 4, 1, 2)
	wheel(name, "Rear", -1.5, x, y)
	wheel(name, "Front", 1.5, x, y)
end

function updateValues()
end

function createStartUpAssets()
	res.createSpriteSheet(imagePath .. "/game.sheet")
	if not loadLevel(levelPath .. "/level1") then
		say("no level to play")
		requestExit()
		return
	end
	local level = loadedObjects
	setBGColor(level.sky[1], level.sky[2], level.sky[3])
	setWorldGravity(0, level.worldGravity)
	terrain("hills", hills)
	buildCar("car", 5, 21)
	setPhysicsEnabled(true)
end

function gameResumed()
end

function gamePaused()
end

-- How far the suspension gave: the axle's place on the car now against where it was made.
local function suspension(axle)
	local _, y = getLocalPoint("car", objects.world[axle].x, objects.world[axle].y)
	return 1.5 - y
end

function update(scaledDt, dt)
	game.time = game.time + scaledDt
	local car = objects.world.car
	-- Two seconds with the wheels braked, then the motors drive them clockwise: the car goes right.
	if game.time > 2 and game.time - scaledDt <= 2 then
		if car.velocity < 0.1 and math.abs(car.angle) < 0.05 then
			say("the car stands on the terrain")
		end
		if suspension("carRearAxle") > 0.05 and suspension("carFrontAxle") > 0.05 then
			say("the suspension gives under the car's weight")
		end
		setRevoluteJointSpeed("carRearWheelMotor", 6)
		setRevoluteJointSpeed("carFrontWheelMotor", 6)
	end
	-- Clockwise on the screen is positive; objects.world's angle stays between -pi and pi.
	if getAngularVelocity("carRearWheel") > 3 and getAngularVelocity("carFrontWheel") > 3 then
		sayOnce("turns", "the wheels turn")
	end
	if car.x > 30 then
		sayOnce("hill", "the car is over the first hill")
	end
	if math.abs(car.angle) > 1.6 then
		sayOnce("flipped", "the car flipped")
	end
	if keyPressed.KEY_BACK then
		requestExit()
	end
end

function draw()
	local car = objects.world.car
	local left, top = car.x * PIXELS - screenWidth / 3, car.y * PIXELS - screenHeight / 2
	setTopLeft(left, top)
	-- The engine cleared the frame to the background colour; the ground goes behind the objects.
	for i = 2, #hills do
		local a, b = hills[i - 1], hills[i]
		drawLine2D(a[1] * PIXELS - left, a[2] * PIXELS - top, b[1] * PIXELS - left, b[2] * PIXELS - top, 4,
			60, 120, 40, 255)
	end
	drawGameNative(100)
end

function applyForcesAtPhysicsStep()
end

function removeBlocks()
end

function clearLuaForceFunctions()
end
