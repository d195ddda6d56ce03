;;; qzls_eglot_test.el --- qzls under Emacs's eglot, set up with the README's lines  -*- lexical-binding: t -*-
;; Evaluates the elisp block under "**Emacs** with eglot" in README.md as it stands, opens .qz files
;; so that its hook starts qzls through eglot, and drives the server as a user of eglot does:
;; diagnostics read back through flymake, xref's references, eglot-rename, the candidates of
;; completion-at-point and one quick fix applied. Every expectation comes from qzlex's tokens and
;; errors of the same text. Run as
;;   QZLS_PATH=... QZLEX_PATH=... QZ_README=.../README.md emacs --batch -l qzls_eglot_test.el
;; without -Q, so that Debian's site start-up runs as it does for a user.

(require 'cl-lib)
(require 'subr-x)

(defun qz-required-environment (name)
  (or (getenv name) (error "%s is not set" name)))

(defconst qz-qzls (qz-required-environment "QZLS_PATH"))
(defconst qz-qzlex (qz-required-environment "QZLEX_PATH"))
(defconst qz-readme (qz-required-environment "QZ_README"))
(defconst qz-timeout 10 "Seconds that any one answer of the server may take.")

(defvar qz-failures 0)
(defvar qz-checks 0)

(defun qz-check (condition what &rest details)
  (setq qz-checks (1+ qz-checks))
  (if condition
      (message "ok: %s" what)
    (setq qz-failures (1+ qz-failures))
    (message "FAIL: %s%s" what (if details (format ": %S" details) "")))
  condition)

(defun qz-check-equal (actual expected what)
  (qz-check (equal actual expected) what :expected expected :actual actual))

(defun qz-wait (what predicate)
  "Lets the server's messages in until PREDICATE holds; fails WHAT after `qz-timeout' seconds."
  (let ((deadline (+ (float-time) qz-timeout)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (or (funcall predicate) (error "Timed out waiting for %s" what))))

;;; The README's lines

(defun qz-readme-eglot-lines ()
  "The text of the elisp block that follows the README's \"**Emacs** with eglot\"."
  (with-temp-buffer
    (insert-file-contents qz-readme)
    (goto-char (point-min))
    (re-search-forward "^\\*\\*Emacs\\*\\* with eglot")
    (re-search-forward "^```elisp\n")
    (let ((start (point)))
      (re-search-forward "^```$")
      (buffer-substring-no-properties start (match-beginning 0)))))

(defun qz-evaluate (text)
  "Evaluates every form of TEXT in turn, as loading it from an init file would."
  (with-temp-buffer
    (insert text)
    (goto-char (point-min))
    (let (form)
      (while (setq form (condition-case nil (read (current-buffer)) (end-of-file nil)))
        (eval form t)))))

;;; The lexer's view of a buffer

(defun qz-lex ()
  "qzlex's JSON document of the current buffer's text: its tokens and its errors."
  (let ((text (encode-coding-string (buffer-substring-no-properties (point-min) (point-max)) 'utf-8-unix)))
    (with-temp-buffer
      (set-buffer-multibyte nil)
      (insert text)
      (let ((status (call-process-region (point-min) (point-max) qz-qzlex t '(t nil) nil "--format=json" "-")))
        (unless (memq status '(0 1))
          (error "qzlex failed with %s" status)))
      (car (json-parse-string (decode-coding-string (buffer-string) 'utf-8) :array-type 'list)))))

(defun qz-position (index)
  "The buffer position of byte INDEX of the buffer's UTF-8 text."
  (byte-to-position (1+ index)))

(defun qz-tokens (document)
  (gethash "tokens" document))

(defun qz-token-region (token)
  "A token's bytes as buffer positions; a literal's text between its quotes, as qzlex gives it."
  (let ((start (gethash "index" token)))
    (cons (qz-position start) (qz-position (+ start (gethash "length" token))))))

(defun qz-identifier-regions (document name)
  (cl-loop for token in (qz-tokens document)
           when (and (equal (gethash "type" token) "Token::Identifier") (equal (gethash "text" token) name))
           collect (qz-token-region token)))

(defun qz-expected-diagnostics (document)
  "Each of qzlex's errors as flymake shows what eglot read from qzls: its start, its end where
qzlex's error gives it (an operator run's end), and its text."
  (mapcar (lambda (error)
            (let ((start (qz-position (gethash "index" error)))
                  (reason (gethash "reason" error)))
              (list start
                    (and (equal reason "UnknownSymbolOrOperand") (+ start (length (gethash "info" error))))
                    (format "qzls [%s]: %s" reason (gethash "message" error)))))
          (gethash "errors" document)))

(defun qz-flymake-diagnostics ()
  (sort (mapcar (lambda (diagnostic)
                  (list (flymake-diagnostic-beg diagnostic) (flymake-diagnostic-end diagnostic)
                        (flymake-diagnostic-text diagnostic)))
                (flymake-diagnostics))
        (lambda (a b) (< (car a) (car b)))))

(defun qz-diagnostics-match (actual expected)
  (and (= (length actual) (length expected))
       (cl-every (pcase-lambda (`(,start ,end ,text) `(,expected-start ,expected-end ,expected-text))
                   (and (= start expected-start) (equal text expected-text)
                        (or (null expected-end) (= end expected-end))))
                 actual expected)))

(defun qz-check-flymake (what)
  "Waits until flymake shows qzlex's errors of the buffer's text, and checks them."
  (let ((expected (qz-expected-diagnostics (qz-lex))))
    (unless expected
      (error "qzlex finds no error in the text of %s" what))
    (ignore-errors (qz-wait what (lambda () (qz-diagnostics-match (qz-flymake-diagnostics) expected))))
    (qz-check (qz-diagnostics-match (qz-flymake-diagnostics) expected) what
              :expected expected :actual (qz-flymake-diagnostics))))

;;; Opening files as a user does

(defvar qz-folder (file-name-as-directory (make-temp-file "qzls-eglot-" t))
  "The files' folder: outside any version-controlled tree, so that eglot's project is just it.")

(defun qz-finish-command ()
  "What the command loop does after a command, which a batch session has not: the hooks of the
redisplay of a changed window and the post-command hooks, where eglot and flymake start."
  (run-window-configuration-change-hook)
  (run-hooks 'post-command-hook))

(defun qz-open (name text)
  "Writes TEXT into NAME, visits it, and lets eglot connect as after the command that opened it."
  (let ((path (expand-file-name name qz-folder)))
    (let ((coding-system-for-write 'utf-8-unix))
      (write-region text nil path nil 'silent))
    (find-file path)
    (qz-finish-command)
    (qz-wait (format "eglot to manage %s" name) #'eglot-managed-p)
    (current-buffer)))

(defun qz-save ()
  "Saves the buffer, which sends eglot's pending changes to the server."
  (let ((inhibit-message t))
    (save-buffer)))

(defun qz-goto-byte (index)
  (goto-char (qz-position index)))

(defun qz-index-of (needle &optional occurrence)
  "The byte index of the OCCURRENCE-th (default first) NEEDLE in the buffer's text."
  (save-excursion
    (goto-char (point-min))
    (search-forward needle nil nil (or occurrence 1))
    (1- (position-bytes (match-beginning 0)))))

;;; The checks

(defun qz-check-diagnostics ()
  (qz-open "errors.qz" "# \u00e9 \U0001F389 # a =- b ; c\nfunc f(x) { return x }\nz = \"open\n")
  (qz-check-flymake "flymake shows qzlex's errors, after multi-byte text on their line")
  (qz-goto-byte (qz-index-of "=-"))
  (forward-char)
  (insert " ")
  (qz-save)
  (qz-check-flymake "an operator run split: its error is gone, the others moved with the text"))

(defun qz-reference-regions ()
  "The regions of the references that eglot's xref backend gives at point."
  (let ((backend (xref-find-backend)))
    (unless (eq backend 'eglot)
      (error "xref's backend is %s, not eglot's" backend))
    (sort (mapcar (lambda (item)
                    (let ((start (marker-position (xref-location-marker (xref-item-location item)))))
                      (cons start (+ start (xref-match-length item)))))
                  (xref-backend-references backend (xref-backend-identifier-at-point backend)))
          (lambda (a b) (< (car a) (car b))))))

(defconst qz-names-text
  "# alpha beta in a comment #\nfunc alpha(beta) {\n  alpha = \"\u00e9 \U0001F389 alpha beta\" # beta # + beta\n  return alpha(beta) + alphabet\n}\n")

(defun qz-check-references ()
  (qz-open "names.qz" qz-names-text)
  (let ((document (qz-lex)))
    ;; Where point stands (the byte index of a needle, and how far into it), and the name expected.
    (dolist (case '(("alpha(beta)" 5 "alpha" "just after a word, before the bracket it touches")
                    ("beta)" 2 "beta" "inside a word")
                    ("alpha beta in" 2 nil "in a comment")
                    ("alpha beta\"" 2 nil "in a literal")))
      (pcase-let ((`(,needle ,offset ,name ,what) case))
        (qz-goto-byte (+ (qz-index-of needle) offset))
        (qz-check-equal (qz-reference-regions) (and name (qz-identifier-regions document name))
                        (format "xref references %s" what))))))

(defun qz-renamed-text (document old new)
  "The buffer's text with NEW in place of each identifier token OLD."
  (let ((text (buffer-substring-no-properties (point-min) (point-max))))
    (dolist (region (reverse (qz-identifier-regions document old)) text)
      (setq text (concat (substring text 0 (1- (car region))) new (substring text (1- (cdr region))))))))

(defun qz-token-types (document)
  (mapcar (lambda (token) (gethash "type" token)) (qz-tokens document)))

(defun qz-check-rename ()
  (with-current-buffer (get-file-buffer (expand-file-name "names.qz" qz-folder))
    (let* ((before (qz-lex))
           (expected (qz-renamed-text before "beta" "gamma")))
      (qz-goto-byte (1+ (qz-index-of "beta)")))
      (let ((inhibit-message t))
        (eglot-rename "gamma"))
      (qz-check-equal (buffer-substring-no-properties (point-min) (point-max)) expected
                      "eglot-rename replaces the identifier tokens, not the comment or literal")
      (qz-check-equal (qz-token-types (qz-lex)) (qz-token-types before) "the renamed text lexes to the same types")
      (let ((text (buffer-string)))
        (dolist (name '("while" "x1"))
          (qz-check-equal (condition-case failure
                              (progn (eglot-rename name) nil)
                            (jsonrpc-error (alist-get 'jsonrpc-error-code (cdr failure))))
                          -32602 (format "a rename to %s is refused as invalid params" name)))
        (qz-check-equal (buffer-string) text "a refused rename leaves the buffer as it was"))
      (qz-save))))

(defconst qz-keywords '("for" "while" "if" "elif" "else" "return" "func"))

(defun qz-capf-candidates ()
  "The candidates that the first of `completion-at-point-functions' to answer offers at point."
  (pcase-let ((`(,start ,end ,table . ,_) (run-hook-with-args-until-success 'completion-at-point-functions)))
    (unless start
      (error "No function of completion-at-point-functions answered"))
    (sort (all-completions (buffer-substring-no-properties start end) table) #'string<)))

(defun qz-expected-candidates (document prefix)
  "The keywords and the document's identifiers that begin with PREFIX, the typed PREFIX itself
left out when the document has it only there."
  (let* ((identifiers (cl-loop for token in (qz-tokens document)
                               when (equal (gethash "type" token) "Token::Identifier")
                               collect (gethash "text" token)))
         (typed-once (= (cl-count prefix identifiers :test #'equal) 1)))
    (sort (cl-remove-if (lambda (word) (or (not (string-prefix-p prefix word)) (and typed-once (equal word prefix))))
                        (delete-dups (append qz-keywords identifiers)))
          #'string<)))

(defun qz-check-completion ()
  (qz-open "complete.qz" "func every(echo) {\n  e\n  x = ev # e #\n  return \n}\n")
  (let ((document (qz-lex)))
    (qz-check-equal (mapcar (lambda (token) (gethash "class" token))
                            (qz-tokens (with-temp-buffer (insert (string-join qz-keywords " ")) (qz-lex))))
                    (make-list (length qz-keywords) "Keyword")
                    "the words expected as keywords are qzlex's keywords")
    (dolist (case '(("  e\n" 3 "e" "a prefix that occurs nowhere else")
                    ("return " 7 "" "after a space")
                    ("ev #" 2 "ev" "a prefix of one word")))
      (pcase-let ((`(,needle ,offset ,prefix ,what) case))
        (qz-goto-byte (+ (qz-index-of needle) offset))
        (qz-check-equal (qz-capf-candidates) (qz-expected-candidates document prefix)
                        (format "completion-at-point's candidates %s" what))))
    (qz-goto-byte (+ (qz-index-of "# e #") 3))
    (qz-check-equal (qz-capf-candidates) nil "completion-at-point offers nothing in a comment")
    (let* ((start (qz-position (qz-index-of "ev #")))
           (expected (concat (buffer-substring-no-properties (point-min) start) "every"
                             (buffer-substring-no-properties (+ start 2) (point-max)))))
      (goto-char (+ start 2))
      (let ((inhibit-message t))
        (completion-at-point))
      (qz-check-equal (buffer-substring-no-properties (point-min) (point-max)) expected
                      "completion-at-point completes a prefix of one word in place"))))

(defun qz-check-quick-fix ()
  (qz-open "fix.qz" "a =- b\nc = d ; e\n")
  (qz-check-flymake "flymake shows the errors before the fix")
  (let* ((run (qz-index-of "=-"))
         (start (qz-position run)))
    (let ((inhibit-message t))
      (eglot-code-actions start (+ start 2) "quickfix" t))
    (qz-check-equal (buffer-substring-no-properties (point-min) (point-max)) "a = - b\nc = d ; e\n"
                    "the quick fix splits the operator run")
    (let ((fixed-line (save-excursion
                        (goto-char (point-min))
                        (let ((line (buffer-substring (point) (line-end-position))))
                          (with-temp-buffer (insert line) (qz-lex))))))
      (qz-check-equal (list (gethash "errors" fixed-line)
                            (mapcar (lambda (token) (gethash "text" token)) (qz-tokens fixed-line)))
                      '(nil ("a" nil nil "b"))
                      "the fixed line lexes to the two names around the run's two parts")))
  (qz-save)
  (qz-check-flymake "after the fix flymake shows qzlex's errors of the new text"))

(defun qz-run ()
  (let ((folder (file-name-directory qz-qzls)))
    (setq exec-path (cons folder exec-path))
    (setenv "PATH" (concat folder path-separator (getenv "PATH"))))
  ;; An interactive start-up activates the installed packages before it loads the init file, where
  ;; the README's lines go; a batch start-up loads no init file and so activates none.
  (package-activate-all)
  (unless (fboundp 'eglot-ensure)
    (error "eglot is not installed (Debian's elpa-eglot)"))
  (qz-evaluate (qz-readme-eglot-lines))
  (dolist (check '(qz-check-diagnostics qz-check-references qz-check-rename qz-check-completion qz-check-quick-fix))
    (condition-case failure
        (funcall check)
      (error (setq qz-failures (1+ qz-failures) qz-checks (1+ qz-checks))
             (message "FAIL: %s stopped: %S" check failure))))
  (message "%d of %d checks failed" qz-failures qz-checks)
  (ignore-errors (let ((inhibit-message t)) (eglot-shutdown-all)))
  (delete-directory qz-folder t)
  (kill-emacs (if (= qz-failures 0) 0 1)))

(condition-case failure
    (qz-run)
  (error (message "FAIL: %S" failure) (kill-emacs 1)))

;;; qzls_eglot_test.el ends here
