filename = "level2.lua"
theme = "dusk"
physicsToWorld = 20
gravityForceMultiplier = 4
worldGravity = 10
-- The windmill: a shot flat enough to pass under the roof goes through the turning blade's circle
-- onto the near target, which sits on the ground against the post so that a shot short of it rolls
-- in; the blade turns slowly and is clear of that path for about half a second of each turn. A lob
-- over the roof and the post rolls into the far target. The post stops a shot that has taken the
-- near target, so no shot takes both.
world = {
	ground = {name = "ground", definition = "BLOCK_STATIC_GROUND", shape = "box", x = 0, y = 30, width = 120, height = 2, density = 0},
	wall_left = {name = "wall_left", definition = "BLOCK_STATIC_WALL", shape = "box", x = -59, y = 20, width = 2, height = 18, density = 0},
	wall_right = {name = "wall_right", definition = "BLOCK_STATIC_WALL", shape = "box", x = 59, y = 20, width = 2, height = 18, density = 0},
	launcher = {name = "launcher", definition = "BLOCK_LAUNCHER", shape = "box", x = -40, y = 27.5, width = 2, height = 3, density = 0},
	shot = {name = "shot", definition = "BLOCK_PROJECTILE", shape = "projectile", x = -40, y = 25.5, radius = 0.5, density = 3,
		launchAt = 1, velocity = {30, -10}, damageFactors = "heavyShot"},
	roof = {name = "roof", definition = "BLOCK_STATIC_WALL", shape = "box", x = -5, y = 14.5, width = 18, height = 1, density = 0},
	hub = {name = "hub", definition = "BLOCK_STATIC_HUB", shape = "box", x = -5, y = 22, width = 0.5, height = 0.5, density = 0},
	blade = {name = "blade", definition = "BLOCK_WINDMILL", shape = "box", x = -5, y = 22, width = 13, height = 0.6, density = 1},
	post = {name = "post", definition = "BLOCK_STATIC_WALL", shape = "box", x = 16, y = 27.5, width = 1, height = 3, density = 0},
	target_1 = {name = "target_1", definition = "BLOCK_TARGET", shape = "circle", x = 14, y = 28.5, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
	target_2 = {name = "target_2", definition = "BLOCK_TARGET", shape = "circle", x = 24, y = 28.5, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
}
joints = {
	{type = 3, name = "mill", end1 = "hub", end2 = "blade", motor = true, motorSpeed = 0.6, maxTorque = 100000},
}
