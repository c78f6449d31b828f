#include <pf/AppSettings.h>
#include <pf/UserDefaults.h>

namespace pf
{
class AppSettingsImpl : public lang::Object
{
};

AppSettings::AppSettings() :
	m_this(new AppSettingsImpl)
{
}

AppSettings::~AppSettings() {}

// Reads re-read the file when another program changed it; synchronise() would wait for the disk
// in the frames that ask.
bool AppSettings::isBoolean(const std::string& key) const
{
	return UserDefaults::has(key);
}

bool AppSettings::getBoolean(const std::string& key) const
{
	return UserDefaults::getBoolean(key);
}
}
