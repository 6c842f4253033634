// The game engines of the client, registered by game kind before the first room opens.
#pragma once

void RegisterGames();
