/*
 * Reads and writes the window's saved size and maximised flag as a small JSON object. `read`
 * changes the given state only when the file holds a whole, valid object; otherwise it returns
 * false. A missing file fails silently, while an unreadable or damaged one is logged. `text`
 * writes the same shape that `read` accepts.
 */
#include <framework/linux/LinuxWindowState.h>
#include <io/Files.h>
#include <lang/Debug.h>
#include <cjson/cJSON.h>
#include <cmath>
#include <memory>

namespace framework
{
namespace
{
// Takes only whole numbers from 1 to MAX_SIDE: 800.5, 0 and NaN all fail, and a missing key fails
// the number test.
bool side(const cJSON* root, const char* key, int& value)
{
	const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
	if (!cJSON_IsNumber(item) || !(item->valuedouble >= 1 && item->valuedouble <= LinuxWindowState::MAX_SIDE) ||
		item->valuedouble != std::floor(item->valuedouble))
		return false;
	value = static_cast<int>(item->valuedouble);
	return true;
}
}

bool LinuxWindowState::read(const std::string& path, LinuxWindowState& state)
{
	std::string text;
	std::string why;
	const io::ReadStatus status = io::readFile(path, text, &why, io::bounds::stateFile);
	if (status == io::ReadStatus::Missing)
		return false;
	if (status == io::ReadStatus::Unreadable)
	{
		lang::Debug::printf("%s: the window's size cannot be read (%s); the window opens at its start size\n", path.c_str(), why.c_str());
		return false;
	}
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()), &cJSON_Delete);
	// Filled apart from the caller's state, so a file that fails halfway leaves that state as it
	// was.
	LinuxWindowState read;
	const cJSON* maximised = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "maximised") : nullptr;
	if (!cJSON_IsObject(root.get()) || !side(root.get(), "width", read.width) || !side(root.get(), "height", read.height) ||
		!cJSON_IsBool(maximised))
	{
		lang::Debug::printf("%s: the window's size is damaged (not {\"width\": 1 to %d, \"height\": 1 to %d, \"maximised\": true or false}); "
							"the window opens at its start size\n",
			path.c_str(), MAX_SIDE, MAX_SIDE);
		return false;
	}
	read.maximised = cJSON_IsTrue(maximised);
	state = read;
	return true;
}

std::string LinuxWindowState::text() const
{
	// For sides within range, this text reads back through read unchanged.
	return "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) + ", \"maximised\": " +
		(maximised ? "true" : "false") + "}\n";
}
}
