filename = "level3.lua"
theme = "dusk"
physicsToWorld = 20
gravityForceMultiplier = 4
worldGravity = 10
-- The spring: one target hangs on a spring over a wall, the other sits behind the wall, low enough
-- for a lob that lands where the pull says.
world = {
	ground = {name = "ground", definition = "BLOCK_STATIC_GROUND", shape = "box", x = 0, y = 30, width = 120, height = 2, density = 0},
	wall_left = {name = "wall_left", definition = "BLOCK_STATIC_WALL", shape = "box", x = -59, y = 20, width = 2, height = 18, density = 0},
	wall_right = {name = "wall_right", definition = "BLOCK_STATIC_WALL", shape = "box", x = 59, y = 20, width = 2, height = 18, density = 0},
	launcher = {name = "launcher", definition = "BLOCK_LAUNCHER", shape = "box", x = -40, y = 27.5, width = 2, height = 3, density = 0},
	shot = {name = "shot", definition = "BLOCK_PROJECTILE", shape = "projectile", x = -40, y = 25.5, radius = 0.5, density = 3,
		launchAt = 1, velocity = {30, -10}, damageFactors = "heavyShot"},
	wall = {name = "wall", definition = "BLOCK_STATIC_WALL", shape = "box", x = 10, y = 24, width = 1, height = 10, density = 0},
	spring_top = {name = "spring_top", definition = "BLOCK_STATIC_HUB", shape = "box", x = 4, y = 5, width = 0.5, height = 0.5, density = 0},
	target_1 = {name = "target_1", definition = "BLOCK_TARGET", shape = "circle", x = 4, y = 11, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
	tower = {name = "tower", definition = "BLOCK_WOOD_CRATE", shape = "tower", x = 14, y = 28.5, columns = 1, rows = 3, density = 1,
		material = "wood", strength = 6, defence = 0.5, damageFactors = "crate"},
	target_2 = {name = "target_2", definition = "BLOCK_TARGET", shape = "circle", x = 20, y = 28.5, radius = 0.5, density = 0.5,
		material = "glass", strength = 2},
}
joints = {
	{type = 1, name = "spring", end1 = "spring_top", end2 = "target_1", frequency = 3, dampingRatio = 1},
}
