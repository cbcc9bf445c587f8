#pragma once

namespace vn
{

// Registers the user, role and profile editors (with their script writers)
// and the users, profiles and roles list with the window factories.
void RegisterAdminWindows();

} // namespace vn
