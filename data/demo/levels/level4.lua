filename = "level4.lua"
theme = "dusk"
physicsToWorld = 20
gravityForceMultiplier = 4
worldGravity = 10
-- The gravity well: one target lies under a long roof, where the field in front of it draws a
-- shot down into the gap; the other sits on the roof's near end, for a short lob.
world = {
	ground = {name = "ground", definition = "BLOCK_STATIC_GROUND", shape = "box", x = 0, y = 30, width = 120, height = 2, density = 0},
	wall_left = {name = "wall_left", definition = "BLOCK_STATIC_WALL", shape = "box", x = -59, y = 20, width = 2, height = 18, density = 0},
	wall_right = {name = "wall_right", definition = "BLOCK_STATIC_WALL", shape = "box", x = 59, y = 20, width = 2, height = 18, density = 0},
	launcher = {name = "launcher", definition = "BLOCK_LAUNCHER", shape = "box", x = -40, y = 27.5, width = 2, height = 3, density = 0},
	shot = {name = "shot", definition = "BLOCK_PROJECTILE", shape = "projectile", x = -40, y = 25.5, radius = 0.5, density = 3,
		launchAt = 1, velocity = {30, -10}, damageFactors = "heavyShot"},
	roof = {name = "roof", definition = "BLOCK_STATIC_WALL", shape = "box", x = 12, y = 24.5, width = 22, height = 1, density = 0},
	front = {name = "front", definition = "BLOCK_STATIC_WALL", shape = "box", x = 1.5, y = 28, width = 1, height = 2, density = 0},
	field = {name = "field", definition = "BLOCK_GRAVITY_FIELD", shape = "field", x = -3, y = 20, width = 3, height = 3,
		radius = 5, minForce = 0, maxForce = 12},
	target_1 = {name = "target_1", definition = "BLOCK_TARGET", shape = "circle", x = 8, y = 28.5, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
	target_2 = {name = "target_2", definition = "BLOCK_TARGET", shape = "circle", x = 2, y = 23.5, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
}
