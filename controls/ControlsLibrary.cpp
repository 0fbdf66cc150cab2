// Placeholder so the library is never empty; controls land beside it.
