-- Building a level: its file loaded, its objects made by their shape with their damage rules,
-- its joints, and each object dressed in its picture.
local print, type, tostring, pairs, ipairs, table, res = _G.print, _G.type, _G.tostring, _G.pairs, _G.ipairs, _G.table, _G.res
local demo = demo
local build, scene, tour, aim = demo.build, demo.scene, demo.tour, demo.aim

function build.load(name)
	loadLevel(levelPath .. "/" .. name)
	if type(loadedObjects) == "table" and loadedObjects.filename == name .. ".lua" then
		local theme = themes[loadedObjects.theme] or themes.dusk
		setBGColor(theme.sky[1], theme.sky[2], theme.sky[3])
		print("demo: level " .. name .. " loaded")
	end
end

-- The game's damage rules read these per material.
local function defineBlocks()
	blockTable.damageFactors = {
		heavyShot = {damageMultiplier = {wood = 2, glass = 3}, velocityMultiplier = {wood = 0.8, glass = 0.9}},
		crate = {damageMultiplier = {wood = 1, glass = 2}},
	}
	blockTable.blocks.BLOCK_PROJECTILE = {damage = 0, specialty = "NONE"}
	blockTable.blocks.BLOCK_WOOD_CRATE = {damage = 0, material = "wood"}
	blockTable.blocks.BLOCK_TARGET = {damage = 0, material = "glass"}
	-- Not an object's definition: the shape of the gravity field's picture.
	blockTable.blocks.DEMO_FIELD_VISUAL = {type = "circle"}
	worldAttributes.scoreDamageMultiplier = 10
end

-- Copies the level's damage attributes into the object's script table.
function build.describe(name, o)
	local w = objects.world[name]
	w.definition = o.definition
	for _, key in ipairs({"material", "strength", "defence", "damageFactors"}) do
		if o[key] ~= nil then w[key] = o[key] end
	end
	if o.stopsInKillingVolume then setObjectParameter(name, 34, 1) end
end
local describe = build.describe

-- The pictures of the level's objects by definition (one physics unit is 20 pixels).
local pictures = {BLOCK_WOOD_CRATE = "level_crate", BLOCK_TARGET = "level_bullseye", BLOCK_PROJECTILE = "level_shot",
	BLOCK_LAUNCHER = "level_post", BLOCK_STATIC_WALL = "level_wall", BLOCK_STATIC_HUB = "level_hub",
	BLOCK_WINDMILL = "level_blade", BLOCK_CONCAVE = "level_piece", BLOCK_PEBBLE = "level_crate"}
-- Whether the level's sprites loaded: a compound body refuses a piece picture that is not there.
local levelSprites = {loaded = false}

-- Builds the loaded level's objects by their shape; returns how many were made.
local function buildLevel(level)
	local names = {}
	for name in pairs(level.world or {}) do table.insert(names, name) end
	table.sort(names)
	local count = 0
	for _, name in ipairs(names) do
		local o = level.world[name]
		if o.shape == "box" then
			createBox(name, "", o.x, o.y, o.width, o.height, o.density, 0.6, 0.1, true, false, 1)
			describe(name, o)
			count = count + 1
		elseif o.shape == "field" then
			createBox(name, "", o.x, o.y, o.width, o.height, 0, 0, 0, true, false, 1)
			setAsSensor(name, true)
			setObjectParameter(name, 21, 2)
			setObjectParameter(name, 27, o.radius)
			setSensorMinimumAndMaximumForces(name, o.minForce, o.maxForce)
			count = count + 1
		elseif o.shape == "killzone" then
			createBox(name, "", o.x, o.y, o.width, o.height, 0, 0, 0, true, false, 1)
			setAsSensor(name, true)
			setObjectParameter(name, 19, 1)
			count = count + 1
		elseif o.shape == "circle" then
			createCircle(name, "", o.x, o.y, o.radius, o.density, 0.6, 0.2, true, false, 2)
			describe(name, o)
			count = count + 1
		elseif o.shape == "line" then
			clearVertices()
			for _, p in ipairs(o.points) do addVertex(p[1], p[2]) end
			createLineShape(name, "", o.x, o.y, 0, 0, o.density, 0.6, 0, true, false, 0)
			count = count + 1
		elseif o.shape == "compound" then
			local outline = {}
			for _, p in ipairs(o.outline) do table.insert(outline, {x = p[1], y = p[2]}) end
			createCompoundBodyFromTable({name = name, x = o.x, y = o.y, angle = o.angle,
				material = {density = o.density, friction = 0.6, restitution = 0.1},
				children = {{x = 0, y = 0, angle = 0, definition = o.definition,
					blockData = {sprite = levelSprites.loaded and pictures[o.definition] or "", type = "polygon",
						worldVertices = outline}}}})
			count = count + 1
		elseif o.shape == "tower" then
			for row = 0, o.rows - 1 do
				for column = 0, o.columns - 1 do
					createBox(name .. "_" .. row .. "_" .. column, "", o.x + column * 1.02, o.y - row, 1, 1,
						o.density, 0.6, 0, true, false, 1)
					describe(name .. "_" .. row .. "_" .. column, o)
					count = count + 1
				end
			end
		elseif o.shape == "projectile" then
			createCircle(name, "", o.x, o.y, o.radius, o.density, 0.6, 0.2, true, true, 3)
			describe(name, o)
			table.insert(demo.physics.launches, {name = name, at = o.launchAt, velocity = o.velocity})
			count = count + 1
		end
	end
	if type(level.joints) == "table" then
		createJoints(level.joints)
		for _, j in ipairs(level.joints) do
			if j.breakable then table.insert(demo.contacts.breakable, j.name) end
		end
	end
	return count
end

-- The level's sprites; a context that cannot make textures (the benchmarks' null GL) has none.
local function loadLevelSprites()
	res.createSpriteSheet(imagePath .. "/level.sheet")
	res.createCompoSpriteSet(imagePath .. "/level.compo")
end

-- The picture of a level object: a wall lying down is a beam. A picture is stretched along the
-- screen's axes, so a body that turns and is not of its picture's shape gets one of its own size.
local function pictureOf(o)
	if o.definition == "BLOCK_STATIC_WALL" and o.shape == "box" and o.width > o.height then
		return "level_beam"
	end
	if o.definition == "BLOCK_WINDMILL" and o.width == 13 and o.height == 0.6 then
		return "level_blade_long"
	end
	return pictures[o.definition]
end

-- Gives the object its picture stretched over its shape: width x height units (a circle's
-- diameter both ways), 20 pixels each. Drawing scales 17 and 18 are kept through a hit's wobble.
local function picture(name, sprite, width, height)
	setSprite(name, sprite)
	local w, h = res.getSpriteBounds(sprite)
	if sprite == "level_bullseye" or w <= 0 or h <= 0 then
		-- The bullseye composite is drawn at the target's size already.
		return
	end
	setObjectParameter(name, 17, width * 20 / w)
	setObjectParameter(name, 18, height * 20 / h)
end

local function dressLevel(level)
	setTheme(level.theme or "dusk")
	-- Theme sprites and the aiming stream's points are physics units, drawn at 20 pixels each.
	setPhysicsSimulationScale(20)
	createThemeSprite("cloud1", "level_cloud", 40, 2.5, 0.3, 0.3, 0, 0, 0, false, 0.6, 0)
	createThemeSprite("cloud2", "level_cloud", 30, 4.5, 0.4, 0.4, 0, 0, 0, true, 0.4, 0)
	for name, o in pairs(level.world) do
		local sprite = pictureOf(o)
		if o.shape == "tower" then
			for row = 0, o.rows - 1 do
				for column = 0, o.columns - 1 do
					picture(name .. "_" .. row .. "_" .. column, "level_crate", 1, 1)
				end
			end
		elseif sprite and o.shape ~= "compound" and objects.world[name] then
			if o.radius then
				picture(name, sprite, o.radius * 2, o.radius * 2)
			else
				picture(name, sprite, o.width, o.height)
			end
		end
	end
end

-- Builds the loaded level: its objects, joints and pictures, the aim's simulation body; physics on.
function build.level()
	if type(loadedObjects) == "table" and type(loadedObjects.world) == "table" then
		defineBlocks()
		setWorldGravity(0, loadedObjects.worldGravity or 10)
		setLevelLimits(-60, -40, 60, 40)
		-- Before the objects: a compound body finds its pieces' pictures when it is made.
		levelSprites.loaded = _G.pcall(loadLevelSprites)
		tour.line("physics: level built, " .. buildLevel(loadedObjects) .. " objects")
		local dressed, dressErr = false, "no level sprites"
		if levelSprites.loaded then
			dressed, dressErr = _G.pcall(dressLevel, loadedObjects)
		end
		scene.ready = dressed
		if not dressed then print("demo: no scene: " .. tostring(dressErr)) end
		aim.forgetMovingBodies()
		aim.start()
		setPhysicsEnabled(true)
	end
end

-- Textured blocks: the tower's crates are cut from their crate sprite and filled with a
-- material, drawn through one texture batch per material (wood and stone rows alternate).
function build.textureTower(level)
	local tower = type(level) == "table" and type(level.world) == "table" and level.world.tower
	if not tower then return end
	res.createSpriteSheet(imagePath .. "/material_wood.sheet")
	res.createSpriteSheet(imagePath .. "/material_stone.sheet")
	for row = 0, tower.rows - 1 do
		for column = 0, tower.columns - 1 do
			setTexture(tower.name .. "_" .. row .. "_" .. column, row % 2 == 0 and "material_wood" or "material_stone")
		end
	end
end

demo.loaded.build = true
