// about and goodbye windows
