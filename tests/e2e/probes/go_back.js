// Goes one entry back in the page's history, as the back button would.
() => history.back()
