// Placeholder: the kit's sources land here.
