#pragma once
// The two kinds of trackpad feedback a model asks for right after the change they confirm.
// Models only announce them (a `haptic` signal); the view layer plays them.
enum class Haptic { tap, commit };
