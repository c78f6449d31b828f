-- The game's pictures, font and texts, built by "qf3d build content/content.lua --out data_iphone".
-- Each sheet is one image holding its sprites; a shape is drawn by the tool (rect, roundrect,
-- circle, ring, gradient), or a sprite is a PNG picture of your own, named by its path from this
-- file's folder (the box's is images/box.png, written by tools/new-game). A picture keeps its size
-- unless width and height are given (it is scaled to them); a sprite's pivot is its centre unless
-- pivot = { x, y } says otherwise.

sheets = {
	-- The level: the floor (48 x 2 physics units) and a box (2 x 2, a 40 x 40 picture), at 20 pixels a unit.
	{
		file = "images/game.sheet",
		sprites = {
			{ name = "floor", shape = "rect", width = 960, height = 40, color = { 90, 160, 60 } },
			{ name = "box", picture = "images/box.png" },
		},
	},
	-- The heads-up display: the panel behind the score.
	{
		file = "images/hud.sheet",
		sprites = {
			{ name = "panel", shape = "roundrect", width = 300, height = 44, radius = 10, color = { 0, 0, 0, 150 } },
		},
	},
}

fonts = {
	-- DejaVu Sans at 24 pixels, printable ASCII; font = "fonts/MyFace.ttf" (from this file's
	-- folder too) renders another face. A character a text uses and no font has is named at packing.
	{ file = "fonts/FONT_BASIC_DEFAULT.font", size = 24, tracking = 0, ranges = { { 0x20, 0x7E } } },
}

texts = {
	-- The words of the score line by id, in each locale: res.getString("TEXTS_BASIC", "SCORE").
	{
		file = "localization/TEXTS_BASIC.lang",
		locales = { "en_EN" },
		texts = {
			{ id = "SCORE", en_EN = "Score" },
			{ id = "BEST", en_EN = "Best" },
		},
	},
}
