// Stand-ins for services of this folder that are not built yet.
