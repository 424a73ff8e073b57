// Gives the element `id` the focus.
(id) => document.getElementById(id).focus()
