/*
 * Gives the names, units and ranges of script operations' arguments and results, which a typed
 * binding cannot supply because it knows only their types. ARGUMENTS holds one entry per
 * operation, keyed by script table ("" for the game's globals, "res" or "particles") and name.
 * Each list gives one name per type of the binding, in order, so a position marked unused still
 * takes a name. operationArguments hands the list out, splitOperationNames cuts a list into its
 * names, and missingOperationNames matches the entries against the registered operations and
 * returns one line per mismatch. Every field points at a string literal, so the entries last as
 * long as the program.
 */
#include "OperationArguments.h"
#include <map>
#include <set>
#include <utility>

namespace
{
// Units: "units" are physics units (20 pixels at world scale 1), y downwards; "pixels" are screen
// pixels under the 2-D render state, or world pixels where the operation says so; angles are
// radians, positive clockwise on the screen, unless marked degrees.
const std::vector<OperationArguments> ARGUMENTS = {
	// world
	{"", "setDeltaTimeMultiplier", "multiplier (0 or more; 1 real time)", ""},
	{"", "getDeltaTimeMultiplier", "", "multiplier"},
	{"", "setWorldGravity", "x (units per second squared), y (units per second squared)", ""},
	{"", "setPhysicsSimulationScale", "scale (theme sprites' positions are multiplied by it)", ""},
	{"", "isPhysicsEnabled", "", "enabled"},
	{"", "setLevelLimits", "left (units), top (units), right (units), bottom (units)", ""},

	// objects
	// The compound list is kept and cleared; no operation reads it.
	{"", "addBoxToCompoundList",
		"name (the list is kept; no operation reads it), x (units), y (units), angle (radians), width (units), "
		"height (units)",
		""},
	{"", "addPolygonToCompoundList", "name (the list is kept; no operation reads it), a, b, c, d, e", ""},
	{"", "addLineToCompoundList", "name (the list is kept; no operation reads it), a, b, c, d, e", ""},
	{"", "addCircleToCompoundList",
		"name (the list is kept; no operation reads it), x (units), y (units), angle (radians), radius (units)", ""},
	{"", "setCompoundShapeLinearDamping", "name (unused), damping (unused)", ""},
	{"", "setCompoundShapeParameter", "name (unused), id (unused), value (unused)", ""},
	{"", "finalizeCompoundObject",
		"name (unused), unused, unused, unused, unused, unused, unused, unused, unused, unused", ""},
	{"", "createBox",
		"name, sprite, x (units), y (units), width (units), height (units), density (0 or 100 static), friction, "
		"restitution, collisionEnabled, projectile, zOrder",
		""},
	{"", "createCircle",
		"name, sprite, x (units), y (units), radius (units), density (0 static), friction, restitution, "
		"collisionEnabled, projectile, zOrder",
		""},
	{"", "createPolygon",
		"name, sprite, x (units), y (units), width (units), height (units), density (0 static), friction, "
		"restitution, collisionEnabled, projectile, zOrder",
		""},
	{"", "createLineShape",
		"name, sprite, x (units; the origin of the points addVertex gave since clearVertices, which make one open "
		"chain in their order, two distinct at least), y (units), width (units, kept in objects.world), height "
		"(units, kept in objects.world), density (0 static), friction, restitution, collisionEnabled, projectile, "
		"zOrder",
		""},
	{"", "addVertex",
		"x (units from the object's x, y: the next point of createLineShape's chain or createPolygon's outline), y "
		"(units)",
		""},
	{"", "removeObject", "name", ""},

	// bodies
	{"", "applyImpulse",
		"name, impulseX (mass times units per second), impulseY (mass times units per second), pointX (units in the "
		"world), pointY (units in the world)",
		""},
	{"", "applyForceNative",
		"name, forceX (mass times units per second squared), forceY (mass times units per second squared), pointX "
		"(units in the world), pointY (units in the world)",
		""},
	{"", "setPosition", "name, x (units), y (units)", ""},
	{"", "setRotation", "name, angle (radians)", ""},
	{"", "setPivotOffset", "name, x (pixels), y (pixels)", ""},
	{"", "setScale", "name, scaleX (of the drawing; the body keeps its size), scaleY (of the drawing)", ""},
	{"", "setVelocity", "name, vx (units per second), vy (units per second)", ""},
	{"", "setAngularVelocity", "name, speed (radians per second)", ""},
	{"", "getAngularVelocity", "name", "speed (radians per second; 0 without a body)"},
	{"", "getVelocity", "name", "speed (units per second; 0 without a body)"},
	{"", "setFixedRotation", "name, fixed", ""},
	{"", "setAngularDamping", "name, damping (0 or more)", ""},
	{"", "setLinearDamping", "name, damping (0 or more)", ""},
	{"", "setAsSensor", "name, sensor", ""},
	{"", "multiplyVelocity", "name, multiplier", ""},
	{"", "setSleeping", "name, sleeping", ""},
	{"", "setActive", "name, active", ""},
	{"", "setObjectParameter", "name, id (see Object parameters), value", ""},
	{"", "setCollisionEnabled", "name, enabled", ""},
	{"", "setRecordVelocity", "name, record", ""},

	// joints
	{"", "destroyJoint", "joint", ""},
	{"", "removeJointsFromObject", "object", ""},
	{"", "setRevoluteJointSpeed", "joint, speed (radians per second)", ""},
	{"", "removeBreakableJointsFromObject", "object, impact", ""},
	{"", "checkJointLimits", "joint", ""},

	// sensors
	{"", "setGravityForceMultiplier", "multiplier", ""},
	{"", "getGravityForceMultiplier", "", "multiplier"},
	{"", "setSensorMinimumAndMaximumForces", "name, min (see Gravity fields), max (see Gravity fields)", ""},
	{"", "setSensorGravityMask", "name, mask (bits; -1 all)", ""},
	{"", "setObjectGravityCategory", "name, category (bits; -1 all)", ""},
	{"", "linkSensor", "name (unused)", ""},
	{"", "setRevertGravity", "name, reverted", ""},
	{"", "setRevertGravityWithMultiplier", "name, reverted, multiplier, speedLimit (units per second)", ""},

	// queries
	{"", "getAngle", "name", "angle (radians)"},

	// aim
	{"", "getSimulationTrajectory", "", "points ({x1, y1, x2, y2, ...} in units)"},
	{"", "setSelectedProjectileDuringSimulation", "name", ""},
	{"", "enableAimingAid", "enabled", ""},
	{"", "getAimingTime", "", "time (seconds)"},
	{"", "clearAimingAid", "fraction (of the stream cleared, 0 to 1)", ""},
	{"", "setAimingAidSprite", "sprite", ""},
	{"", "setAimingAidMinimumSize", "size (pixels)", ""},

	// trails
	{"", "addToTrajectory", "unused, x (world pixels), y (world pixels)", ""},
	{"", "addPuffToTrajectory", "unused, x (world pixels), y (world pixels)", ""},
	{"", "setNormalTrailSprite", "sprite", ""},
	{"", "setSpecialTrailSprite", "sprite", ""},

	// scene
	{"", "setBGColor", "r (0 to 255), g (0 to 255), b (0 to 255)", ""},
	{"", "createThemeSprite",
		"name, sprite, x (world pixels), y (world pixels), scaleX, scaleY, angle (radians), layer (theme layer "
		"index: background layers first), scaleSpeed, mirrored, velX (pixels per second), velY (pixels per second)",
		""},
	{"", "removeThemeSprite", "name, layer", ""},
	{"", "modifyThemeSprite",
		"name, x (world pixels), y (world pixels), scaleX, scaleY, angle (radians), layer", ""},
	{"", "rotateThemeSprites", "dt (seconds)", ""},
	{"", "setThemeSprite", "name, sprite, layer", ""},
	{"", "setThemeOffsetY", "theme (a key of the global themes), offset (pixels)", ""},
	{"", "setSpriteRotation", "name, angle (radians, added to the body's)", ""},
	{"", "setDecorationObjects", "name", ""},
	{"", "setTopLeft", "x (world pixels), y (world pixels)", ""},
	{"", "setMaxWorldScale", "scale", ""},
	{"", "setEditing", "editing", ""},
	{"", "setWorldScale", "scale", ""},
	{"", "resetMouseWheelScale", "scale", ""},
	{"", "drawGameNative",
		"foregroundZ (the z level before which the foreground is drawn; it clears nothing: the engine clears the "
		"frame to the background colour before draw)",
		""},
	{"", "drawBackgroundNative", "layer (-1 all)", ""},
	{"", "drawLayer", "unused", ""},
	{"", "setSprite", "name, sprite", ""},
	{"", "setVisible", "name, visible", ""},
	{"", "setMaterial", "name, material (wood, rock, light, propeller or immovable)", ""},
	{"", "setTexture", "name, texture (a sprite sheet's name)", ""},
	{"", "setTextureScale", "name, scale", ""},
	{"", "setTheme", "theme (a key of the global themes)", ""},
	{"", "setStartingCameraValue", "set", ""},
	{"", "setCameraLimits", "limit (units)", ""},

	// particles
	{"", "updateMenuParticlesNative", "dt (seconds)", ""},
	{"", "setMenuParticlesScale", "scale (more than 0, less than 100)", ""},
	{"", "enableInGameParticlesNative", "enabled", ""},

	// drawing
	{"", "drawRubberband", "x0 (pixels), y0 (pixels), x1 (pixels), y1 (pixels), width (pixels), sprite", ""},
	{"", "drawString3D",
		"set, id, x, y, z, angle (radians about the x axis), textX (pixels), textY (pixels), alpha (0 to 1)", ""},
	{"", "drawSelectedTexturizedObject", "sprite, texture, x (units), y (units), scaleX, scaleY", ""},
	{"", "drawRect",
		"r (0 to 1), g (0 to 1), b (0 to 1), a (0 to 1), x0 (pixels), y0 (pixels), x1 (pixels), y1 (pixels), "
		"keepState",
		""},
	{"", "drawTexturedRect", "sprite, x (world pixels), y (world pixels), width (pixels), height (pixels), unused", ""},
	{"", "drawLine2D",
		"x0 (pixels), y0 (pixels), x1 (pixels), y1 (pixels), width (pixels), r (0 to 255), g (0 to 255), "
		"b (0 to 255), a (0 to 255)",
		""},
	{"", "drawRectLines",
		"x0 (pixels), y0 (pixels), x1 (pixels), y1 (pixels), width (pixels), r (0 to 255), g (0 to 255), "
		"b (0 to 255), a (0 to 255)",
		""},
	{"", "drawCompoSprite", "name, x (pixels), y (pixels)", ""},
	{"", "clipText", "set, id, maxWidth (pixels; the lines go to clippedText)", ""},
	{"", "renderMaskedImageNative",
		"name (unused), unused, unused, unused, unused, unused, unused, unused, unused, unused", ""},

	// files
	{"", "loadLevel", "level (its file without .lua: levelPath .. \"/level1\")", "loaded"},
	{"", "loadPreviousLevel", "unused", ""},
	{"", "saveLevel", "level (its file without .lua, in the player's folder)", ""},
	{"", "saveLevelForReload", "unused", ""},
	{"", "saveLuaFile", "file, key (a global table), encrypted", ""},
	{"", "savePersistentLuaFile", "file, key (a global table)", ""},
	{"", "createDirectory", "path (unused)", ""},
	{"", "checkDirectory", "path (unused)", "exists (always false)"},
	{"", "checkForLuaFile", "file", "exists"},
	{"", "onLoadLuaFileFail", "file", ""},
	{"", "importJSONToLuaTable", "json, key (a global table, which it fills)", ""},
	{"", "exportLuaTableAsJSON", "key (a global table)", "json"},
	{"", "getJSONHash", "json", "hash"},
	{"", "GetJSONDiff", "keyA (a global table), keyB (a global table)", "diff (json; \"\" unless both are tables)"},
	{"", "decodeBase64", "text", "bytes"},
	{"", "loadLuaFile",
		"file, key (the global table it becomes; \"\" runs the file as a script), intoBlockTable (blockTable[key] "
		"instead), asBlockGroups (its groups added to blockTable.blocks instead)",
		""},

	// purchases
	{"", "iapBuyItem",
		"item, callback (a function's name: purchases and restored products go to it until iapBuyItem or iapRestoreItems "
		"names another, each purchase finished once a save it made while hearing it is on disk; the other answers until "
		"any of the three names another)",
		"started"},
	{"", "iapInitItemPurchase",
		"callback (a function's name: the list's answer and the other answers go to it until another is named; purchases "
		"never do)",
		"started"},
	{"", "iapGetItemCount", "", "count"},
	{"", "iapGetItemAt", "index (from 0)",
		"item ({id, name, description, type, quantity, price}; empty for an index outside the list)"},
	{"", "iapSetItemDescription", "index (from 0), description", ""},
	{"", "iapRestoreItems",
		"callback (a function's name, as iapBuyItem's: restored products, and purchases an earlier run did not finish once "
		"the list was asked for, go to it)",
		"started"},
	{"", "iapIsAllowed", "", "allowed"},

	// leaderboards
	{"", "logAnalyticsTimerEvent", "event", ""},
	{"", "getLeaderboardScoresForRange", "leaderboard, start, length", ""},
	{"", "postHighscore", "leaderboard, score", ""},
	{"", "unlockAchievement", "achievement, unused", ""},
	{"", "setStat", "stat, value (logged only)", ""},
	{"", "setStatFloat", "stat, value (logged only)", ""},
	{"", "logAnalyticsEvent", "event", ""},
	{"", "logAnalyticsEventWithParam", "event, parameter, value", ""},
	{"", "logAnalyticsEventWithParams", "event, key (a global table of parameters)", ""},

	// workers
	{"", "checkMainMenuAd", "url", ""},
	{"", "native_startURLThread", "url", ""},
	{"", "checkInstalledAppsOnline", "url", ""},
	{"", "checkInstalledAppsOffline", "json", ""},

	// platform
	{"", "captureMouse", "capture", "captured"},
	{"", "isMouseCaptured", "", "captured"},
	{"", "setFullScreenMode", "fullscreen", ""},
	{"", "setResolution", "width (pixels), height (pixels)", ""},
	{"", "isInFullScreenMode", "", "fullscreen"},
	{"", "getClipboardText", "", "text"},
	{"", "setIsMultitouchMouseWheelSimulationEnabled", "enabled", ""},
	{"", "doesMouseClickSetsTouchCount", "", "sets"},
	{"", "enableSmoothZooming", "enabled", ""},
	{"", "addNotificationAfter", "event, delay (seconds), text", "scheduled"},
	{"", "removeNotification", "event", "removed"},
	{"", "setNotificationCallback", "callback (a function's name)", ""},
	{"", "setGameOn", "on", ""},
	{"", "playVideo", "file", "started"},
	{"", "setChannelCountLimit", "track, limit (sounds playing at once)", ""},

	// utilities
	{"", "print", "text", ""},
	{"", "GetDate", "", "hours (since 1970)"},
	{"", "throwException", "unused", ""},
	{"", "performBitwiseAnd", "a, b", "a AND b"},
	{"", "performBitwiseOr", "a, b", "a OR b"},
	{"", "getCurrentTime", "", "date ({year, month, day, hour, minutes, seconds}, local time)"},

	// res
	{"res", "setPath", "path (the folder the resource files are read from)", ""},
	{"res", "createAudioOutput", "channels, bitsPerSample, samplesPerSecond", ""},
	{"res", "createAudioInput", "channels, bitsPerSample, samplesPerSecond", ""},
	{"res", "createCompositeAudio", "id, ids (a list of sound ids)", ""},
	{"res", "captureSprite", "name (the sheet and sprite the screen is captured into; made when new)", ""},
	{"res", "releaseSpriteSheet", "file", ""},
	{"res", "releaseCompoSpriteSet", "file", ""},
	{"res", "releaseFont", "file", ""},
	{"res", "releaseTextGroupSet", "file", ""},
	{"res", "loadLocale", "set, locale", ""},
	{"res", "useLocale", "locale", ""},
	{"res", "useFont", "font", ""},
	{"res", "setClipRect", "x (pixels), y (pixels), width (pixels), height (pixels)", ""},
	{"res", "getString", "set, id", "text"},
	{"res", "stopAudio", "id", ""},
	{"res", "getStringWidth", "text", "width (pixels)"},
	{"res", "getFontMaxAscending", "", "ascent (pixels)"},
	{"res", "getFontMaxDescending", "", "descent (pixels)"},
	{"res", "getFontLeading", "", "leading (pixels)"},
	{"res", "getFontTracking", "", "tracking (pixels)"},
	{"res", "getFontHeight", "", "height (pixels)"},
	{"res", "getLocale", "", "locale"},
	{"res", "setMasterVolume", "volume (0 to 1)", ""},
	{"res", "setTrackVolume", "volume (0 to 1), track", ""},
	{"res", "getTrackVolume", "track", "volume (0 to 1)"},
	{"res", "openURL", "url", "opened"},

	// particles
	{"particles", "addParticles",
		"name, count, x (pixels), y (pixels), areaWidth (pixels), areaHeight (pixels), angle (radians)", ""},
	{"particles", "addParticlesWithScale",
		"name, count, x (pixels), y (pixels), areaWidth (pixels), areaHeight (pixels), angle (radians), "
		"scaleBegin, scaleEnd",
		""},
	{"particles", "addParticlesWithProperties",
		"name, count, x (pixels), y (pixels), areaWidth (pixels), areaHeight (pixels), angle (radians), "
		"minSpeed (pixels per second), maxSpeed (pixels per second), minEmitterAngle (degrees), "
		"maxEmitterAngle (degrees), suffix (names the changed copy of the definition)",
		""},
	{"particles", "addGravitySensor",
		"x (pixels), y (pixels), strength, attract, radius (pixels), unused, pushX, pushY", ""},
};
}

// Returns the namespace-scope vector itself, not a copy. Callers such as the reference writer keep
// pointers to its elements, which stay valid because the vector is const and never changes after
// its initialisation.
const std::vector<OperationArguments>& operationArguments()
{
	return ARGUMENTS;
}

// Walks the list once and keeps a bracket depth, so a comma inside a braced example does not split
// either. "points ({x1, y1, x2, y2, ...} in units)" stays one name, while "x (units), y (units)"
// gives "x (units)" and "y (units)".
std::vector<std::string> splitOperationNames(const std::string& list)
{
	// Splits at ", " outside parentheses: a unit's note may hold a comma.
	std::vector<std::string> names;
	// An empty list has no names. Without this the final push would return one empty name, and a
	// binding with no arguments would count as having one in missingOperationNames.
	if (list.empty())
		return names;
	// depth counts round and curly brackets together, so a note may nest one inside the other;
	// start marks the first character of the name being collected.
	int depth = 0;
	size_t start = 0;
	for (size_t i = 0; i < list.size(); ++i)
	{
		if (list[i] == '(' || list[i] == '{')
			++depth;
		else if (list[i] == ')' || list[i] == '}')
			--depth;
		else if (depth == 0 && list.compare(i, 2, ", ") == 0)
		{
			// The name runs from start up to the comma, without the separator.
			names.push_back(list.substr(start, i - start));
			// Skips both characters of ", ", so the next name starts after the space. A comma with
			// no space after it, or one at a depth above zero, stays inside the name.
			start = i + 2;
		}
	}
	// The text after the last separator is always pushed, even when it is empty, so "a, " yields
	// "a" and "".
	names.push_back(list.substr(start));
	return names;
}

// Checks in both directions, registrations against names and names against registrations, and
// collects every problem instead of stopping at the first. The returned text is empty exactly when
// nothing is reported.
std::string missingOperationNames(const std::vector<lua::OperationCatalogue::Entry>& entries,
	const std::vector<OperationArguments>& names)
{
	// Keys each names entry by table and name, so "res.getString" and a global "getString" would
	// be separate entries.
	std::map<std::pair<std::string, std::string>, const OperationArguments*> byName;
	std::string problems;
	// Each problem is one line, prefixed by the table and a dot unless the table is the globals'
	// "". An example is "res.getString: named twice".
	auto say = [&](const std::string& table, const std::string& name, const std::string& what) {
		problems += (table.empty() ? "" : table + ".") + name + ": " + what + "\n";
	};
	// emplace keeps the first of two entries with the same key and reports the second, so the
	// checks below compare against the first.
	for (const OperationArguments& n : names)
		if (!byName.emplace(std::make_pair(std::string(n.table), std::string(n.name)), &n).second)
			say(n.table, n.name, "named twice");
	// Gathers every key seen among the registrations, so the last loop can find names entries that
	// match no operation.
	std::set<std::pair<std::string, std::string>> registered;
	for (const auto& e : entries)
	{
		const auto key = std::make_pair(e.table, e.name);
		// Inserted before the raw check, so a raw operation counts as registered too. An entry for
		// it is then reported once, as one that should not exist, and not also as unregistered.
		registered.insert(key);
		auto found = byName.find(key);
		// A raw operation reads its own arguments and carries its description words in
		// e.arguments. It needs those words and must have no names entry, because the reference
		// prints its words and never looks its names up.
		if (e.raw)
		{
			if (e.arguments.empty())
				say(e.table, e.name, "reads its own arguments and was registered without the words that describe them");
			if (found != byName.end())
				say(e.table, e.name, "reads its own arguments: its registration's words name them, not the table of names");
			// The count checks below apply only to typed bindings.
			continue;
		}
		// The number of argument types the binding declares, from its comma list; "" gives 0.
		const size_t types = splitOperationNames(e.arguments).size();
		// A binding's results count as one whenever its text is non-empty, however that text
		// reads. Its entry must then give exactly one result name, such as "a AND b" or "item
		// ({id, name, ...}; ...)", and none when the binding returns nothing.
		const size_t results = e.results.empty() ? 0 : 1;
		// A typed operation with neither arguments nor results needs no entry. One with either
		// must have one.
		if (found == byName.end())
		{
			if (types > 0 || results > 0)
				say(e.table, e.name, "no names for its arguments and results (OperationArguments.cpp)");
			continue;
		}
		// The entry's names are counted with the same splitter, so a note holding a comma inside
		// brackets still counts once. createBox's twelve names must meet twelve argument types.
		const size_t named = splitOperationNames(found->second->arguments).size();
		const size_t namedResults = splitOperationNames(found->second->results).size();
		// The message carries the binding's type list, for example "3 argument names for 2
		// arguments (string, number)", so the surplus or gap can be located.
		if (named != types)
			say(e.table, e.name,
				std::to_string(named) + " argument names for " + std::to_string(types) + " arguments (" + e.arguments + ")");
		// For example, an entry naming "hash" for a binding that returns nothing gives "1 result
		// names for 0 results".
		if (namedResults != results)
			say(e.table, e.name,
				std::to_string(namedResults) + " result names for " + std::to_string(results) + " results");
	}
	// Runs over the names list itself, so each copy of a duplicated key that no registration had
	// is reported separately.
	for (const OperationArguments& n : names)
		if (!registered.count(std::make_pair(std::string(n.table), std::string(n.name))))
			say(n.table, n.name, "named but not registered");
	// Lines come in the order found: duplicates first, then registrations in catalogue order, then
	// unregistered names in table order.
	return problems;
}
