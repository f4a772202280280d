#pragma once
// Installs the user's date forms from the user-interface layer's locale
// (the language and region of the environment, LANG / LC_ALL / LC_TIME) as
// the platform's date forms (platform/clock/LocaleDates.h): the long form
// with weekday and month names, the short form with digits. Application::Run
// installs them; a test installs them itself.
namespace plat::ui {

void InstallLocaleDateForms();

}  // namespace plat::ui
